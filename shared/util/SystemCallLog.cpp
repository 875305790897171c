/*
 * Formats failed calls as debug records and sends them through the global log; they are dropped
 * while no sink is set.
 */
#include "SystemCallLog.h"

#include "ILog.h"

#include <QString>

#include <cstring>

void logCallFailure(const char *call, const std::string &object, int error)
{
    // The errno number fills %4 last, after strerror's text has taken %3.
    logRecord(LogDebug, QStringLiteral("%1 %2: %3 (errno %4)")
                            .arg(QString::fromUtf8(call), QString::fromStdString(object),
                                 QString::fromLocal8Bit(std::strerror(error)))
                            .arg(error));
}

void logCallFailure(const char *call, const std::string &object, const char *what)
{
    logRecord(LogDebug, QStringLiteral("%1 %2: %3")
                            .arg(QString::fromUtf8(call), QString::fromStdString(object), QString::fromUtf8(what)));
}
