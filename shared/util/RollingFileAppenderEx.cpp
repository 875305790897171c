#include "RollingFileAppenderEx.h"

#include "FolderAccess.h"

#include <log4cplus/layout.h>
#include <log4cplus/streams.h>

namespace {

// The record the calling thread's latest append wrote, and the appender that wrote it.
struct Capture {
    const RollingFileAppenderEx *writer = nullptr;
    std::string text;
};
thread_local Capture tlsCapture;

// The formatted line ends in " " and the line end; the record text is the line without them.
std::string recordText(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

} // namespace

RollingFileAppenderEx::RollingFileAppenderEx(const std::string &fileName, long maxFileSize, int maxBackupIndex)
    : log4cplus::RollingFileAppender(fileName, maxFileSize, maxBackupIndex, /*immediateFlush=*/true)
{
    // A log in a shared data folder must stay writable by the group.
    if (out.is_open())
        Vorlen::Platform::shareCreatedFile(filename);
}

RollingFileAppenderEx::~RollingFileAppenderEx()
{
    destructorImpl();
}

std::string RollingFileAppenderEx::lastRecord() const
{
    std::lock_guard lock(lastMutex_);
    return lastRecord_;
}

void RollingFileAppenderEx::beginCapture()
{
    tlsCapture.writer = nullptr;
    tlsCapture.text.clear();
}

std::optional<std::string> RollingFileAppenderEx::takeCapture() const
{
    if (tlsCapture.writer != this)
        return std::nullopt;
    tlsCapture.writer = nullptr;
    return std::move(tlsCapture.text);
}

// Runs under the appender's own lock (Appender::doAppend), in the logging thread.
void RollingFileAppenderEx::append(const log4cplus::spi::InternalLoggingEvent &event)
{
    const std::streamoff before = out.good() ? static_cast<std::streamoff>(out.tellp()) : -1;
    log4cplus::RollingFileAppender::append(event);
    if (!out.good())
        return; // the file is not open or the write failed: no record was written

    const std::streamoff after = out.tellp();
    if (before >= 0 && after >= 0 && after < before)
        Vorlen::Platform::shareCreatedFile(filename); // rolled over into a new file

    log4cplus::tostringstream line;
    layout->formatAndAppend(line, event);
    std::string text = recordText(line.str());
    {
        std::lock_guard lock(lastMutex_);
        lastRecord_ = text;
    }
    tlsCapture.writer = this;
    tlsCapture.text = std::move(text);
}
