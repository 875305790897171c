/*
 * Runs one worker operation between two fixed pauses and turns every exception it throws into an
 * error text, so callers only check the returned string for emptiness. An exception of the
 * protocol's Error type is also logged at debug level, using a table that maps its code to a
 * message line.
 */
#include "WorkerErrors.h"

#include "Error.h"
#include "ILog.h"

#include <QThread>

#include <exception>

using Vorlen::Core::AuthenticationServer::Error;

namespace {

// The log line of an Error, by its code; empty for the codes that leave none.
QString errorLogLine(const Error &error, const std::string &devicePath)
{
    const QString text = QString::fromStdString(error.text);
    const QString path = QString::fromStdString(devicePath);
    switch (error.code) {
    case 0:
        return QStringLiteral("Context's descriptor is invalid");
    case 1:
        return QStringLiteral("Can't access to VorlenDevice [path:%1]").arg(text);
    case 2:
        return QStringLiteral("Cannot write data [size:%1] to VorlenDevice [path:%2]").arg(QString::number(0), text);
    case 3:
        return QStringLiteral("Cannot read data [size:%1] from VorlenDevice [path:%2]").arg(QString::number(0), text);
    case 4:
        return QStringLiteral("Data size is illegal");
    case 5:
        return QStringLiteral("Data format is illegal");
    case 6:
        return QStringLiteral("Vorlen [path:%1] is not installed").arg(path);
    case 7:
        return QStringLiteral("Message's ID is illegal");
    case 9:
        return QStringLiteral("Vorlen [path:%1] is not registered").arg(path);
    // Code 8 and any code above 9 fall here and leave no log line; the caller still gets
    // failureText.
    default:
        return QString();
    }
}

} // namespace

QString runWorkerOperation(const std::function<void()> &operation, const std::string &devicePath,
                           const QString &failureText)
{
    QThread::msleep(kWorkerPause.count());
    QString errorText;
    try {
        operation();
    } catch (const Error &error) {
        const QString line = errorLogLine(error, devicePath);
        if (!line.isEmpty())
            logRecord(LogDebug, line);
        errorText = failureText;
    } catch (const std::exception &error) {
        // Reached only by exceptions not caught as Error above, whose own message becomes the
        // error text.
        errorText = QString::fromUtf8(error.what());
    } catch (...) {
        errorText = failureText;
    }
    // This pause comes after the catch blocks, so it runs on failure as well as on success.
    QThread::msleep(kWorkerPause.count());
    return errorText;
}
