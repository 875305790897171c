// The program log's records of the device operations and the failure texts of their
// workers, shared by every front end that runs an operation (the agent's commands, the
// command-line tool) so that the shared log reads the same whichever ran it. "%1" is the
// device's name, "%2" its serial number, unless said otherwise.
#pragma once

#include <QString>

namespace OperationLogTexts {

// Access.
inline const QString kAccessStart = QStringLiteral("Выполняется доступ к Ворлену [Имя: %1, Серийный номер: %2]");
inline const QString kAccessSuccess = QStringLiteral("Доступ к Ворлену [Имя: %1, Серийный номер: %2] получен");
// %3: the worker's error text.
inline const QString kAccessFailure =
    QStringLiteral("Не удалось получить доступ к Ворлену [Имя: %1, Серийный номер: %2]. Причина: %3");

// Too many wrong PINs (access, PIN change).
inline const QString kBlocked = QStringLiteral("Превышено допустимое количество ошибок при вводе PIN-кода.\n"
                                               "Ворлен [Имя: %1, Серийный номер: %2] заблокирован.");

// Registration (primary and re-registration).
inline const QString kRegistrationSuccess =
    QStringLiteral("Регистрация Ворлена [Имя: %1, Серийный номер: %2] выполнена успешно");
// %1: the serial number only.
inline const QString kRegistrationFailure = QStringLiteral("Регистрацию Ворлена [Серийный номер: %1] выполнить не удалось");
inline const QString kRegistrationFailureText = QStringLiteral("Не удалось выполнить регистрацию Ворлена");

// Cancellation.
inline const QString kCancelSuccess =
    QStringLiteral("Аннулирование регистрации Ворлена [Имя: %1, Серийный номер: %2] выполнено успешно");
inline const QString kCancelFailure =
    QStringLiteral("Аннулирование регистрации Ворлена [Имя: %1, Серийный номер: %2] выполнить не удалось");
inline const QString kCancelFailureText = QStringLiteral("Не удалось выполнить аннулирование регистрации Ворлена");

// PIN change.
inline const QString kPinChangeSuccess =
    QStringLiteral("Смена PIN-кода Ворлена [Имя: %1, Серийный номер: %2] выполнена успешно");
inline const QString kPinChangeFailure =
    QStringLiteral("Смену PIN-кода Ворлена [Имя: %1, Серийный номер: %2] выполнить не удалось");
inline const QString kPinChangeFailureText = QStringLiteral("Не удалось выполнить смену PIN-кода");

// Unlock.
inline const QString kUnlockSuccess =
    QStringLiteral("Разблокирование Ворлена [Имя: %1, Серийный номер: %2] выполнено успешно");
inline const QString kUnlockFailure =
    QStringLiteral("Разблокирование Ворлена [Имя: %1, Серийный номер: %2] выполнить не удалось");
inline const QString kUnlockFailureText = QStringLiteral("Не удалось выполнить разблокирование Ворлена");

} // namespace OperationLogTexts
