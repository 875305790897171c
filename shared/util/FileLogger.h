// The program log file: records in one fixed line layout, rolled at 10 MiB into one backup.
#pragma once

#include "ILog.h"

#include <log4cplus/logger.h>

#include <QString>

#include <cstdint>
#include <string>

class RollingFileAppenderEx;

// Threshold number of a level name from config.ini, case ignored: ALL and TRACE 0, DEBUG
// 10000, INFO 20000, WARN 30000, ERROR 40000, FATAL 50000, OFF 60000; any other text -1
// (not set: the logger inherits its parent's threshold).
int logLevelFromName(const QString &name);

class FileLogger : public ILog {
public:
    // Appends to fileName (created when missing). A file that cannot be opened is not an
    // error: records are then lost and the caller is not told.
    FileLogger(const std::string &fileName, int level, ILog *next);
    ~FileLogger() override;

    FileLogger(const FileLogger &) = delete;
    FileLogger &operator=(const FileLogger &) = delete;

    // Writes the record when level is one of the six level numbers and the threshold lets
    // it through; other numbers are not written. Passed on to next in every case.
    void toLog(int level, const std::string &message) override;
    void setLevel(int level) override;

    // toLog that hands back the record exactly as this call wrote it ("dd/mm/yy
    // hh:mm:ss.zzz [LEVEL] - message", without the trailing space and line end), or an
    // empty string when nothing was written. Safe with any number of logging threads.
    // Control characters in the message are escaped (escapeLogText): every call writes
    // exactly one line.
    std::string toLogRecord(int level, const std::string &message);

    std::string fileName() const;

    // The record most recently written through this logger by the calling thread (empty
    // when this thread wrote none), so that a forward-then-read pair never picks up another
    // thread's line.
    std::string lastRecord() const;

private:
    log4cplus::Logger logger_;
    ILog *next_ = nullptr;
    RollingFileAppenderEx *appender_ = nullptr; // the logger holds the shared reference
    std::string fileName_;
    std::uint64_t id_ = 0; // tells this logger's per-thread last record from another's
};
