// The program log interface and the process-wide log sink.
#pragma once

#include <QString>

#include <atomic>
#include <string>

// Numeric levels of the program log (log4cplus levels).
enum LogLevel : int {
    LogTrace = 0,
    LogDebug = 10000,
    LogInfo = 20000,
    LogWarn = 30000,
    LogError = 40000,
    LogFatal = 50000,
};

class ILog {
public:
    int level = -1; // threshold last set

    virtual ~ILog();
    virtual void toLog(int level, const std::string &message) = 0;
    virtual void setLevel(int level);
};

// The process-wide log sink: null until the entry point creates the file logger. Only the
// GUI thread changes it; worker threads read it, so it is atomic.
extern std::atomic<ILog *> globalLog;

// Unicode text to the UTF-8 bytes written to the log.
std::string toLogString(const QString &text);

// Logs text through globalLog when it is set; does nothing otherwise.
void logRecord(int level, const QString &text);
