// log4cplus's rolling file appender that also keeps the text of each record it writes.
#pragma once

#include <log4cplus/fileappender.h>

#include <mutex>
#include <optional>
#include <string>

class RollingFileAppenderEx : public log4cplus::RollingFileAppender {
public:
    // Appends to fileName, rolling into one backup (fileName + ".1") once the file passes
    // maxFileSize bytes.
    RollingFileAppenderEx(const std::string &fileName, long maxFileSize, int maxBackupIndex);
    ~RollingFileAppenderEx() override;

    // Text of the most recent record written by any thread, without the trailing space
    // and line end.
    std::string lastRecord() const;

    // Per-thread capture of the record a log call writes: start one before the call, take
    // it after; the result is empty when this appender wrote nothing for the call.
    static void beginCapture();
    std::optional<std::string> takeCapture() const;

protected:
    void append(const log4cplus::spi::InternalLoggingEvent &event) override;

private:
    mutable std::mutex lastMutex_;
    std::string lastRecord_;
};
