/*
 * Maps an exception to a log line, a box text and whether the program may go on, testing the
 * specific kinds before the generic one.
 */
#include "FailureReport.h"

#include "OperationError.h"
#include "QmlFileError.h"

using Vorlen::Core::AuthenticationServer::ErrorCode;
using Vorlen::Core::AuthenticationServer::OperationError;
using Vorlen::Shared::Gui2::QmlFileError;

FailureReport failureReport(const std::exception &error)
{
    if (const auto *missing = dynamic_cast<const QmlFileError *>(&error))
        return {QStringLiteral("Не найден файл [%1] с описанием окна").arg(missing->path()),
                QStringLiteral("Не найден файл с описание окна. Подробности в логе"), true};
    // A refused start gives an empty report: nothing is logged, no box is shown, and recoverable
    // stays false, so failWithException ends the loop with -1.
    if (dynamic_cast<const StartRefused *>(&error))
        return {};
    const QString text = QString::fromUtf8(error.what());
    if (const auto *failure = dynamic_cast<const OperationError *>(&error)) {
        if (failure->code() == ErrorCode::Database)
            return {text, text, true};
        return {text, QStringLiteral("Неизвестная ошибка"), true};
    }
    return {text, QStringLiteral("Неизвестная ошибка")};
}
