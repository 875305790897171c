/*
 * Turns an operation's failure into the text a command shows, and for some codes into a log record
 * as well. accessErrorText serves the access worker and names the device when the device refused.
 * workerErrorText serves the other workers and falls back to the caller's fixed failure text. Both
 * send a busy device through busyText, which logs a warning on each call. Only workerErrorText's
 * default branch uses failureLogLine, for its debug record.
 */
#include "OperationTexts.h"

#include "ILog.h"

using Vorlen::Core::AuthenticationServer::ErrorCode;
using Vorlen::Core::AuthenticationServer::OperationFailure;

namespace {

const QString kBusyText = QStringLiteral("Ворлен занят другой программой");

// A device that is present but held by another program: said so in the log (with the
// device path) and in the box, never taken for an absent device.
QString busyText(const OperationFailure &failure)
{
    logRecord(LogWarn, QStringLiteral("Ворлен [path: %1] занят другой программой").arg(QString::fromStdString(failure.detail)));
    return kBusyText;
}

// The log line of a failed run, by its code; empty for the codes that leave none.
QString failureLogLine(const OperationFailure &failure, const std::string &devicePath)
{
    const QString detail = QString::fromStdString(failure.detail);
    const QString path = QString::fromStdString(devicePath);
    switch (failure.code) {
    case ErrorCode::ContextInvalid:
        return QStringLiteral("Context's descriptor is invalid");
    case ErrorCode::DeviceOpen:
        // For the open and transfer codes the failure's detail fills the path. NotInstalled and
        // NotRegistered use the caller's device path instead.
        return QStringLiteral("Can't access to VorlenDevice [path:%1]").arg(detail);
    case ErrorCode::DeviceSend:
        return QStringLiteral("Cannot write data [size:%1] to VorlenDevice [path:%2]").arg(QString::number(0), detail);
    case ErrorCode::DeviceReceive:
        return QStringLiteral("Cannot read data [size:%1] from VorlenDevice [path:%2]").arg(QString::number(0), detail);
    case ErrorCode::DataSize:
        return QStringLiteral("Data size is illegal");
    case ErrorCode::RecordFormat:
        return QStringLiteral("Data format is illegal");
    case ErrorCode::NotInstalled:
        return QStringLiteral("Vorlen [path:%1] is not installed").arg(path);
    case ErrorCode::MessageId:
        return QStringLiteral("Message's ID is illegal");
    case ErrorCode::NotRegistered:
        return QStringLiteral("Vorlen [path:%1] is not registered").arg(path);
    default:
        return QString();
    }
}

} // namespace

QString accessErrorText(const OperationFailure &failure, const QString &deviceName)
{
    switch (failure.code) {
    case ErrorCode::None:
        return QString();
    case ErrorCode::AccessRefused:
        return QStringLiteral("Не удалось выполнить доступ к Ворлену [Имя: %1]").arg(deviceName);
    case ErrorCode::DeviceSend:
    case ErrorCode::DeviceReceive:
        return QStringLiteral("Невозможно прочитать/записать данные в устройство");
    case ErrorCode::DeviceOpen:
        return QStringLiteral("Ворлен не подключен");
    case ErrorCode::DeviceBusy:
        return busyText(failure);
    case ErrorCode::NoDevice:
        return QStringLiteral("Данные Ворлена не указаны");
    // An empty detail gives the generic text, as every unlisted code does.
    case ErrorCode::Database:
        // The database's own text names the file and the cause.
        if (!failure.detail.empty())
            return QString::fromUtf8(failure.detail);
        return QStringLiteral("Неизвестная ошибка");
    default:
        return QStringLiteral("Неизвестная ошибка");
    }
}

// Example: a NotRegistered failure logs "Vorlen [path:…] is not registered" at debug level with
// devicePath and returns failureText. An Unexpected failure that carries a detail returns that
// detail and logs nothing.
QString workerErrorText(const OperationFailure &failure, const std::string &devicePath, const QString &failureText)
{
    switch (failure.code) {
    case ErrorCode::None:
        return QString();
    case ErrorCode::DeviceBusy:
        return busyText(failure);
    case ErrorCode::Database:
    case ErrorCode::Unexpected:
        if (!failure.detail.empty())
            return QString::fromUtf8(failure.detail);
        return failureText;
    default: {
        const QString line = failureLogLine(failure, devicePath);
        if (!line.isEmpty())
            logRecord(LogDebug, line);
        return failureText;
    }
    }
}
