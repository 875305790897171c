/*
 * Unblocks a device through the unlock dialog. The constructor builds the dialog, and accepting it
 * runs execute. run reads the registration code and the PIN, performs the PIN change, logs the
 * result, and then shows either the new PIN for printing or a critical box. Both outcomes end by
 * emitting erase with the device's serial number.
 */
#include "UnlockCommand.h"

#include "AuthServerManager.h"
#include "CommandInput.h"
#include "ILog.h"
#include "CommandHost.h"
#include "MsgBox.h"
#include "OperationLogTexts.h"
#include "PrintPinCodeDialog.h"
#include "UnlockVorlenDialog.h"

#include "TraceLog.h"

namespace Gui2 = Vorlen::Shared::Gui2;

namespace {

const QString kWaitText = QStringLiteral("Выполняется разблокирование Ворлена. Пожалуйста, подождите...");

} // namespace

QString UnlockCommand::titleText()
{
    return QStringLiteral("Разблокирование Ворлена");
}

UnlockCommand::UnlockCommand(const VorlenDeviceList::Info &info, QObject *parent)
    : PinChangeCommand(info, parent)
{
    doCreate();
}

void UnlockCommand::doCreate()
{
    dialog_ = new Gui2::UnlockVorlenDialog(titleText(), parentWidget());
    connect(dialog_.data(), &QDialog::accepted, this, &UnlockCommand::execute);
}

void UnlockCommand::execute()
{
    qCDebug(lcVorlenCommands) << "UnlockCommand::execute";
    BusyGuard busy(this);
    guarded([this] { run(); });
}

void UnlockCommand::run()
{
    // If dialog_ is not an UnlockVorlenDialog or there is no host window, the run ends silently
    // and erase is not emitted.
    auto *dialog = qobject_cast<Gui2::UnlockVorlenDialog *>(dialog_.data());
    CommandHost *window = host();
    if (!dialog || !window)
        return;

    QString code = dialog->getRegCode();
    QString pin = dialog->getPinCode(); // empty: have a PIN generated
    if (!acceptEntries(dialog, CommandInput::registrationCodeProblem(code), code, pin))
        return;

    const VorlenDeviceList::Info &device = info();
    Outcome outcome = runPinChange(window, code, pin, kWaitText);
    const QString &errorText = outcome.errorText;
    QString &newPin = outcome.newPin;

    if (errorText.isEmpty()) {
        emit updateDevice(device);
        logRecord(LogInfo, OperationLogTexts::kUnlockSuccess.arg(deviceName(), deviceSerial()));
        {
            Gui2::PrintPinCodeDialog printout(titleText(), deviceName(), deviceSerial(), newPin, true,
                                              parentWidget());
            // newPin is wiped as soon as the printout dialog has been built from it, before that
            // dialog is shown.
            wipeText(newPin);
            // exec blocks until the user closes the printout, so the pending PIN is confirmed only
            // after the user has seen it.
            printout.exec();
            window->authServerManager()->confirmPendingPin(device.serialNumber); // the user has the new PIN
        }
    } else {
        logRecord(LogError, OperationLogTexts::kUnlockFailure.arg(deviceName(), deviceSerial()));
        logRecord(LogError, errorText);
        Gui2::showCritical(parentWidget(), titleText(), OperationLogTexts::kUnlockFailureText);
    }
    // Reached after success and failure alike; only an early return in the checks above skips it.
    emit erase(device.serialNumber);
}
