#include "RegistrationCommand.h"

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

constexpr int kStateNotRegistered = 2;
constexpr int kStateRegistered = 4;

const QString kWaitText = QStringLiteral("Выполняется регистрация Ворлена. Пожалуйста, подождите...");
const QString kSuccessText = QStringLiteral("Регистрация Ворлена выполнена успешно");
const QString kWrongCodeQuestion =
    QStringLiteral("Введенный код регистрации некорректен.\nЖелаете посмотреть еще раз?");
const QString kCancelTitle = QStringLiteral("Аннулирование регистрации Ворлена");
const QString kCancelWaitText =
    QStringLiteral("Выполняется аннулирование регистрации Ворлена. Пожалуйста, подождите...");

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
    connect(dialog_.data(), &QDialog::accepted, this, &RegistrationCommand::execute);
}

void RegistrationCommand::execute()
{
    qCDebug(lcVorlenCommands) << "RegistrationCommand::execute";
    BusyGuard busy(this);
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
            if (usePassword)
                newPin = CommandInput::textOfPinBlock(thread->pinBlock());
        }
    }

    if (!errorText.isEmpty()) {
        // The worker logged its own reason; the user sees the fixed text.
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

    const bool confirmed = confirmRegistration(fresh, code, newPin);
    wipeText(newPin);
    if (confirmed) {
        wipeText(code);
        logRecord(LogInfo, OperationLogTexts::kRegistrationSuccess.arg(fresh.nameText(), fresh.serialNumberText()));
        Gui2::showInformation(parentWidget(), titleText(), kSuccessText);
    } else {
        rollBack(fresh, code);
        wipeText(code);
        emit updateDevice(fresh);
        logRecord(LogError, OperationLogTexts::kRegistrationFailure.arg(fresh.serialNumberText()));
        Gui2::showCritical(parentWidget(), titleText(), OperationLogTexts::kRegistrationFailureText);
    }
    emit erase(device.serialNumber);
}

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

void RegistrationCommand::rollBack(const VorlenDeviceList::Info &device, const QString &code)
{
    CommandHost *window = host();
    QString codeText = code;
    auto thread = CommandInput::makeCodeWorker<ResetSMThread>(this, *window, device, codeText);
    runWorker(thread.get(), kCancelTitle, kCancelWaitText);
    // The outcome is not examined: the user is told that the registration failed either way.
}

void RegistrationCommand::runSecondary()
{
    auto *dialog = qobject_cast<Gui2::EnterRegCodeDialog *>(dialog_.data());
    CommandHost *window = host();
    if (!dialog || !window)
        return;

    QString code = dialog->getCode();
    if (!CommandInput::acceptRegistrationCode(dialog, titleText(), code))
        return;

    const VorlenDeviceList::Info &device = info();
    QString errorText;
    {
        auto thread = CommandInput::makeCodeWorker<ReregistrationThread>(this, *window, device, code);
        runWorker(thread.get(), titleText(), kWaitText);
        errorText = thread->errorText();
    }

    if (errorText.isEmpty()) {
        logRecord(LogInfo, OperationLogTexts::kRegistrationSuccess.arg(deviceName(), deviceSerial()));
        emit updateDevice(device);
        Gui2::showInformation(parentWidget(), titleText(), kSuccessText);
    } else {
        logRecord(LogError, OperationLogTexts::kRegistrationFailure.arg(deviceSerial()));
        Gui2::showCritical(parentWidget(), titleText(), OperationLogTexts::kRegistrationFailureText);
    }
    emit erase(device.serialNumber);
}
