/*
 * Holds the process-wide log pointer and passes Qt text to it as UTF-8.
 */
#include "ILog.h"

std::atomic<ILog *> globalLog{nullptr};

ILog::~ILog() = default;

void ILog::setLevel(int newLevel)
{
    level = newLevel;
}

std::string toLogString(const QString &text)
{
    return text.toUtf8().toStdString();
}

void logRecord(int level, const QString &text)
{
    // One atomic load, then the call.
    if (ILog *log = globalLog.load())
        log->toLog(level, toLogString(text));
}
