#include "FileLogger.h"

#include "LogEscape.h"
#include "RollingFileAppenderEx.h"

#include <log4cplus/config.hxx>
#include <log4cplus/layout.h>
#include <log4cplus/loglevel.h>

#include <QStringList>

#include <atomic>
#include <memory>

namespace {

constexpr long kMaxFileSize = 10 * 1024 * 1024;
constexpr int kBackupCount = 1;
const char *const kLoggerName = "ProjectLog";
const char *const kPattern = "%D{%d/%m/%y %H:%M:%S.%q} [%p] - %m %n";

std::atomic<std::uint64_t> nextLoggerId{1};

// The calling thread's last record, tagged with the logger that wrote it.
struct LastRecord {
    std::uint64_t logger = 0;
    std::string text;
};
thread_local LastRecord tlsLast;

bool isRecordLevel(int level)
{
    switch (level) {
    case LogTrace:
    case LogDebug:
    case LogInfo:
    case LogWarn:
    case LogError:
    case LogFatal:
        return true;
    default:
        return false;
    }
}

} // namespace

int logLevelFromName(const QString &name)
{
    static const struct {
        const char *name;
        int level;
    } table[] = {
        {"ALL", LogTrace},  {"TRACE", LogTrace}, {"DEBUG", LogDebug}, {"INFO", LogInfo},
        {"WARN", LogWarn},  {"ERROR", LogError}, {"FATAL", LogFatal}, {"OFF", 60000},
    };
    for (const auto &entry : table) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.level;
    }
    return -1;
}

FileLogger::FileLogger(const std::string &fileName, int level, ILog *next)
    : next_(next), fileName_(fileName), id_(nextLoggerId.fetch_add(1))
{
    log4cplus::initialize();

    log4cplus::SharedAppenderPtr appender(new RollingFileAppenderEx(fileName, kMaxFileSize, kBackupCount));
    appender_ = static_cast<RollingFileAppenderEx *>(appender.get());
    appender->setName(kLoggerName);
    appender->setLayout(std::make_unique<log4cplus::PatternLayout>(kPattern));

    logger_ = log4cplus::Logger::getInstance(kLoggerName);
    logger_.addAppender(appender);
    FileLogger::setLevel(level);
}

FileLogger::~FileLogger()
{
    // The named logger outlives this object: detach the file so that it is closed now and
    // a later logger on the same name does not keep writing into it.
    log4cplus::SharedAppenderPtr appender(appender_);
    logger_.removeAppender(appender);
    appender->close();
}

void FileLogger::toLog(int level, const std::string &message)
{
    toLogRecord(level, message);
}

std::string FileLogger::toLogRecord(int level, const std::string &message)
{
    // Texts from devices and files reach here too: a line break in one must not start a
    // second, forged record in the file.
    const std::string line = escapeLogText(message);
    std::string record;
    if (isRecordLevel(level) && logger_.isEnabledFor(level)) {
        RollingFileAppenderEx::beginCapture();
        logger_.forcedLog(level, line);
        if (auto written = appender_->takeCapture()) {
            record = std::move(*written);
            tlsLast.logger = id_;
            tlsLast.text = record;
        }
    }
    if (next_)
        next_->toLog(level, line);
    return record;
}

void FileLogger::setLevel(int newLevel)
{
    logger_.setLogLevel(newLevel);
    ILog::setLevel(newLevel);
}

std::string FileLogger::fileName() const
{
    return fileName_;
}

std::string FileLogger::lastRecord() const
{
    return tlsLast.logger == id_ ? tlsLast.text : std::string();
}
