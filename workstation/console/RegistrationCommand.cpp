/*
 * Registers a device with this computer in one of two ways, chosen from the device's state when
 * the command is built and again when it runs. A primary registration runs PrimaryRegThread and
 * then makes the user view and retype the new registration code. A wrong or abandoned confirmation
 * marks the manager's pending operation for rollback and undoes the registration with
 * ResetSMThread. A secondary registration runs ReregistrationThread with a code the user types.
 * resume picks up a pending operation left by an earlier run, and every run that reached a worker
 * ends by emitting erase.
 */
#include "RegistrationCommand.h"

#include "AuthServerManager.h"
#include "CommandInput.h"
#include "ConfirmRegCodeDialog.h"
#include "EnterCodeDialog.h"
#include "ILog.h"
#include "CommandHost.h"
#include "MsgBox.h"
#include "OperationLogTexts.h"
#include "PrimaryRegThread.h"
#include "PrintRegCodeDialog.h"
#include "RegVorlenDialog.h"
#include "ReregistrationThread.h"
#include "ResetSMThread.h"

#include "TraceLog.h"

#include <memory>

namespace Gui2 = Vorlen::Shared::Gui2;

namespace {

// Only these two states allow a registration. Any other state gives Kind::None.
constexpr int kStateNotRegistered = 2;
constexpr int kStateRegistered = 4;

const QString kWaitText = QStringLiteral("Выполняется регистрация Ворлена. Пожалуйста, подождите...");
const QString kSuccessText = QStringLiteral("Регистрация Ворлена выполнена успешно");
const QString kWrongCodeQuestion =
    QStringLiteral("Введенный код регистрации некорректен.\nЖелаете посмотреть еще раз?");
const QString kCancelTitle = QStringLiteral("Аннулирование регистрации Ворлена");
const QString kCancelWaitText =
    QStringLiteral("Выполняется аннулирование регистрации Ворлена. Пожалуйста, подождите...");
// Texts for the rollback that follows a failed or abandoned confirmation, and for a run resumed
// from a pending operation.
const QString kRollbackFailedLog = QStringLiteral(
    "Отменить регистрацию Ворлена [Имя: %1, Серийный номер: %2] не удалось: регистрация сохранена в Ворлене и в базе "
    "Ворленов");
const QString kRollbackFailedText = QStringLiteral(
    "Не удалось отменить регистрацию Ворлена.\nВорлен остается зарегистрированным на этом компьютере.\n"
    "Отмена будет повторена при следующем подключении Ворлена; ее также можно выполнить в менеджере Ворленов "
    "с помощью напечатанного кода регистрации.");
const QString kRollbackDoneLog = QStringLiteral(
    "Прерванная регистрация Ворлена [Имя: %1, Серийный номер: %2] отменена по просьбе пользователя");
const QString kRollbackDoneText = QStringLiteral("Прерванная регистрация Ворлена отменена.");
const QString kResumeLog =
    QStringLiteral("Регистрация Ворлена [Имя: %1, Серийный номер: %2] была прервана до подтверждения кода регистрации");
const QString kResumeText = QStringLiteral(
    "Регистрация Ворлена была прервана до подтверждения кода регистрации.\nКод регистрации и PIN-код будут показаны "
    "повторно.");
const QString kUnfinishedText = QStringLiteral(
    "Регистрация Ворлена не завершена: Ворлен не отвечает.\nПодключите Ворлен снова, чтобы завершить регистрацию.");

} // namespace

QString RegistrationCommand::titleText()
{
    return QStringLiteral("Регистрация Ворлена");
}

QString RegistrationCommand::confirmationTitleText()
{
    return QStringLiteral("Подтверждение кода регистрации");
}

RegistrationCommand::RegistrationCommand(const VorlenDeviceList::Info &info, QObject *parent)
    : BaseCommand(info, parent)
{
    doCreate();
}

// State 2 gives a primary registration. State 4 gives a secondary one only while the device's
// server list is not closed. Every other case, including a closed list, gives None.
RegistrationCommand::Kind RegistrationCommand::kind() const
{
    if (info().state() == kStateNotRegistered)
        return Kind::Primary;
    if (info().state() == kStateRegistered && !info().isServerListClosed())
        return Kind::Secondary;
    return Kind::None;
}

void RegistrationCommand::doCreate()
{
    switch (kind()) {
    case Kind::Primary:
        dialog_ = new Gui2::RegVorlenDialog(titleText(), parentWidget());
        break;
    case Kind::Secondary:
        dialog_ = new Gui2::EnterRegCodeDialog(titleText(), deviceName(), deviceSerial(), parentWidget());
        break;
    case Kind::None:
        return;
    }
    // The command does its work only when the user accepts the dialog. With Kind::None no dialog
    // exists, so execute is never connected.
    connect(dialog_.data(), &QDialog::accepted, this, &RegistrationCommand::execute);
}

void RegistrationCommand::execute()
{
    qCDebug(lcVorlenCommands) << "RegistrationCommand::execute";
    BusyGuard busy(this);
    // kind() is read again at run time, so the branch follows the device's state at that moment.
    // The qobject_cast in each branch gives null if the dialog is of the other kind.
    guarded([this] {
        switch (kind()) {
        case Kind::Primary:
            runPrimary();
            break;
        case Kind::Secondary:
            runSecondary();
            break;
        case Kind::None:
            break;
        }
    });
}

void RegistrationCommand::runPrimary()
{
    auto *dialog = qobject_cast<Gui2::RegVorlenDialog *>(dialog_.data());
    CommandHost *window = host();
    if (!dialog || !window)
        return;

    const bool usePassword = dialog->isUsePassword();
    // A generated PIN needs no entry, so only a PIN the user chose is read and checked. A refused
    // PIN is wiped and the command returns before any device exchange.
    const bool autoPassword = usePassword && dialog->isAutoPassword();
    QString pin = usePassword && !autoPassword ? dialog->getPinCode() : QString();
    if (usePassword && !autoPassword) {
        const QString problem = CommandInput::pinProblem(pin);
        if (!problem.isEmpty()) {
            wipeText(pin);
            CommandInput::refuseEntry(dialog, titleText(), problem);
            return;
        }
    }

    const VorlenDeviceList::Info &device = info();
    QString errorText;
    QString code;
    QString newPin;
    {
        PrimaryRegThread::Parameters parameters;
        parameters.info = device;
        parameters.devicePin = CommandInput::devicePinField(usePassword, autoPassword, pin);
        wipeText(pin);
        parameters.serverPin = CommandInput::defaultServerPinBlock();
        parameters.deviceName = CommandInput::deviceNameField(dialog->getName());
        auto thread = std::make_unique<PrimaryRegThread>(this, parameters, window->authServerManager(),
                                                         window->workerEnvironment());
        runWorker(thread.get(), titleText(), kWaitText);
        errorText = thread->errorText();
        if (errorText.isEmpty()) {
            code = CommandInput::textOfPinBlock(thread->registrationCode());
            // Without a password no PIN is shown, so newPin stays empty.
            if (usePassword)
                newPin = CommandInput::textOfPinBlock(thread->pinBlock());
        }
    }

    if (!errorText.isEmpty()) {
        // The worker logged its own reason. When the device may have taken the registration
        // (the run stopped after its commit message), its code is kept as pending.
        auto manager = window->authServerManager();
        // A pending registration means the device may have taken it, so the device is read again.
        // If it does not answer, the pending record stays for a later resume and the registration
        // is reported unfinished. If it is registered, the code and PIN come from the pending
        // record into the confirmation. In any other state the manager forgets the device and the
        // plain failure follows.
        const auto pending = manager->pendingOperation(device.serialNumber);
        if (pending && pending->kind == Vorlen::Core::AuthenticationServer::PendingOperation::Kind::Registration) {
            const VorlenDeviceList::Info fresh = window->rereadDevice(device.serialNumber);
            if (!fresh.isValid()) {
                logRecord(LogError, OperationLogTexts::kRegistrationFailure.arg(deviceSerial()));
                Gui2::showCritical(parentWidget(), titleText(), kUnfinishedText);
                emit erase(device.serialNumber);
                return;
            }
            if (fresh.state() == kStateRegistered) {
                emit updateDevice(fresh);
                code = CommandInput::textOfPinBlock(pending->registrationCode);
                if (usePassword)
                    newPin = CommandInput::textOfPinBlock(pending->pin);
                confirmOrRollBack(fresh, code, newPin);
                emit erase(device.serialNumber);
                return;
            }
            manager->forgetDevice(device.serialNumber);
        }
        logRecord(LogError, OperationLogTexts::kRegistrationFailure.arg(deviceSerial()));
        Gui2::showCritical(parentWidget(), titleText(), OperationLogTexts::kRegistrationFailureText);
        emit erase(device.serialNumber);
        return;
    }

    // The device now reports its new state. When it no longer answers (pulled out), the
    // command's own record still names it for the rest of the operation.
    VorlenDeviceList::Info fresh = window->rereadDevice(device.serialNumber);
    if (!fresh.isValid())
        fresh = device;
    emit updateDevice(fresh);
    confirmOrRollBack(fresh, code, newPin);
    emit erase(device.serialNumber);
}

// Handles a pending registration found later. In the rolling-back stage only the rollback is
// retried and its success announced; a failed retry has already shown its own box in rollBack.
// Otherwise the user is told the registration was interrupted, and the code and PIN go through the
// same confirmation as a fresh run.
void RegistrationCommand::resume(const Vorlen::Core::AuthenticationServer::PendingOperation &pending)
{
    BusyGuard busy(this);
    guarded([&] {
        const VorlenDeviceList::Info &device = info();
        QString code = CommandInput::textOfPinBlock(pending.registrationCode);
        if (pending.stage == Vorlen::Core::AuthenticationServer::PendingOperation::Stage::RollingBack) {
            const bool undone = rollBack(device, code);
            wipeText(code);
            emit updateDevice(device);
            if (undone) {
                logRecord(LogInfo, kRollbackDoneLog.arg(device.nameText(), device.serialNumberText()));
                Gui2::showInformation(parentWidget(), kCancelTitle, kRollbackDoneText);
            }
        } else {
            // The pending PIN is shown only when the device's record says it uses a password.
            QString pin = device.usePassword() ? CommandInput::textOfPinBlock(pending.pin) : QString();
            logRecord(LogWarn, kResumeLog.arg(device.nameText(), device.serialNumberText()));
            Gui2::showInformation(parentWidget(), titleText(), kResumeText);
            confirmOrRollBack(device, code, pin);
        }
    });
    emit erase(info().serialNumber);
}

// code and pin are the caller's texts and are wiped here. The PIN is wiped right after the
// confirmation, the code only after the rollback that needs it.
void RegistrationCommand::confirmOrRollBack(const VorlenDeviceList::Info &device, QString &code, QString &pin)
{
    auto manager = host()->authServerManager();
    const bool confirmed = confirmRegistration(device, code, pin);
    wipeText(pin);
    if (confirmed) {
        wipeText(code);
        manager->confirmPending(device.serialNumber);
        logRecord(LogInfo, OperationLogTexts::kRegistrationSuccess.arg(device.nameText(), device.serialNumberText()));
        Gui2::showInformation(parentWidget(), titleText(), kSuccessText);
        return;
    }
    // From here on the registration is to be undone, also after a crash.
    if (const auto pending = manager->pendingOperation(device.serialNumber))
        manager->markRollback(*pending);
    rollBack(device, code);
    wipeText(code);
    // The device is updated from the record passed in, not reread, whether or not the rollback
    // succeeded.
    emit updateDevice(device);
    logRecord(LogError, OperationLogTexts::kRegistrationFailure.arg(device.serialNumberText()));
    Gui2::showCritical(parentWidget(), titleText(), OperationLogTexts::kRegistrationFailureText);
}

// Returns true only when the typed code equals code exactly. Returns false when the confirmation
// dialog closes with anything other than acceptance or its view button. The view button, and Yes,
// Cancel or closing the box after a wrong code, show the printout again. No asks for the code
// again without the printout.
bool RegistrationCommand::confirmRegistration(const VorlenDeviceList::Info &device, const QString &code,
                                              const QString &pin)
{
    const QString name = device.nameText();
    const QString serial = device.serialNumberText();
    for (;;) {
        {
            Gui2::PrintRegCodeDialog printout(titleText(), name, serial, code, pin, parentWidget());
            printout.exec();
        }
        for (;;) {
            int result = 0;
            bool equal = false;
            {
                Gui2::ConfirmRegCodeDialog confirmation(confirmationTitleText(), name, serial, parentWidget());
                result = confirmation.exec();
                if (result == QDialog::Accepted) {
                    QString entered = confirmation.getRegCode();
                    equal = entered == code;
                    wipeText(entered);
                }
            }
            if (result == Gui2::ConfirmRegCodeDialog::ViewResult)
                break; // show the printout again
            if (result != QDialog::Accepted)
                return false;
            if (equal)
                return true;
            const int answer = Gui2::showQuestion(parentWidget(), confirmationTitleText(), kWrongCodeQuestion,
                                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            if (answer != Gui2::MsgBoxNo)
                break; // show the printout again
        }
    }
}

// Returns false only after logging and showing the failure, so callers act only on success.
// makeCodeWorker takes a modifiable text, so it receives a copy of code.
bool RegistrationCommand::rollBack(const VorlenDeviceList::Info &device, const QString &code)
{
    CommandHost *window = host();
    QString codeText = code;
    auto thread = CommandInput::makeCodeWorker<ResetSMThread>(this, *window, device, codeText);
    runWorker(thread.get(), kCancelTitle, kCancelWaitText);
    if (!thread->errorText().isEmpty()) {
        logRecord(LogError, kRollbackFailedLog.arg(device.nameText(), device.serialNumberText()));
        Gui2::showCritical(parentWidget(), kCancelTitle, kRollbackFailedText);
        return false;
    }
    return true;
}

void RegistrationCommand::runSecondary()
{
    auto *dialog = qobject_cast<Gui2::EnterRegCodeDialog *>(dialog_.data());
    CommandHost *window = host();
    if (!dialog || !window)
        return;

    QString code = dialog->getCode();
    // An unacceptable code returns here with no device exchange and no erase signal.
    if (!CommandInput::acceptRegistrationCode(dialog, titleText(), code))
        return;

    const VorlenDeviceList::Info &device = info();
    QString errorText;
    {
        auto thread = CommandInput::makeCodeWorker<ReregistrationThread>(this, *window, device, code);
        runWorker(thread.get(), titleText(), kWaitText);
        errorText = thread->errorText();
    }

    // On success the device is updated from the command's own record, not reread.
    if (errorText.isEmpty()) {
        logRecord(LogInfo, OperationLogTexts::kRegistrationSuccess.arg(deviceName(), deviceSerial()));
        emit updateDevice(device);
        Gui2::showInformation(parentWidget(), titleText(), kSuccessText);
    } else {
        logRecord(LogError, OperationLogTexts::kRegistrationFailure.arg(deviceSerial()));
        Gui2::showCritical(parentWidget(), titleText(), OperationLogTexts::kRegistrationFailureText);
    }
    // erase follows both outcomes.
    emit erase(device.serialNumber);
}
