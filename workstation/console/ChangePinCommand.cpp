/*
 * Drives the PIN change of one device from its dialog. The constructor builds the dialog, and its
 * acceptance calls execute, which holds the busy guard while run goes through guarded. run checks
 * the entries and runs the change through runPinChange. On success it logs, shows the new PIN for
 * printing and confirms it with the manager. On failure it has the device re-read, reports the
 * failure and a block if there is one. Both paths end by emitting erase for the device's serial
 * number.
 */
#include "ChangePinCommand.h"

#include "AuthServerManager.h"
#include "ChangePinVorlenDialog.h"
#include "CommandInput.h"
#include "ILog.h"
#include "CommandHost.h"
#include "MsgBox.h"
#include "OperationLogTexts.h"
#include "PrintPinCodeDialog.h"

#include "TraceLog.h"

namespace Gui2 = Vorlen::Shared::Gui2;

namespace {

// The waiting text ends in two full stops, as the program has always shown it.
const QString kWaitText = QStringLiteral("Выполняется смена PIN-кода Ворлена. Пожалуйста, подождите..");
const QString kBlockedText =
    QStringLiteral("Превышено допустимое количество ошибок при вводе PIN-кода.\nВорлен заблокирован.");

} // namespace

QString ChangePinCommand::titleText()
{
    return QStringLiteral("Смена PIN кода Ворлена");
}

ChangePinCommand::ChangePinCommand(const VorlenDeviceList::Info &info, QObject *parent)
    : PinChangeCommand(info, parent)
{
    doCreate();
}

void ChangePinCommand::doCreate()
{
    dialog_ = new Gui2::ChangePinVorlenDialog(titleText(), parentWidget());
    connect(dialog_.data(), &QDialog::accepted, this, &ChangePinCommand::execute);
}

void ChangePinCommand::execute()
{
    qCDebug(lcVorlenCommands) << "ChangePinCommand::execute";
    BusyGuard busy(this);
    guarded([this] { run(); });
}

void ChangePinCommand::run()
{
    auto *dialog = qobject_cast<Gui2::ChangePinVorlenDialog *>(dialog_.data());
    CommandHost *window = host();
    if (!dialog || !window)
        return;

    QString oldPin = dialog->getOldPinCode();
    QString pin = dialog->getNewPinCode(); // empty: have a PIN generated
    // The current PIN's problem text is handed to acceptEntries together with both entries, and
    // run stops here when they are refused, so no device exchange starts.
    if (!acceptEntries(dialog, CommandInput::currentPinProblem(oldPin), oldPin, pin))
        return;

    const VorlenDeviceList::Info &device = info();
    Outcome outcome = runPinChange(window, oldPin, pin, kWaitText);
    const QString &errorText = outcome.errorText;
    QString &newPin = outcome.newPin;

    if (errorText.isEmpty()) {
        logRecord(LogInfo, OperationLogTexts::kPinChangeSuccess.arg(deviceName(), deviceSerial()));
        Gui2::PrintPinCodeDialog printout(titleText(), deviceName(), deviceSerial(), newPin, false, parentWidget());
        // The new PIN text is wiped before the printout's modal loop starts, so it does not stay
        // in this frame while the user reads the printout.
        wipeText(newPin);
        printout.exec();
        // The device's state is unchanged: no updateDevice.
        window->authServerManager()->confirmPendingPin(device.serialNumber); // the user has the new PIN
        emit erase(device.serialNumber);
        return;
    }

    // The main window re-reads the device before this call returns, so the list is fresh.
    emit updateDevice(device);
    // The record is read only after updateDevice, so the blocked check below sees the state left
    // by the failed try. An invalid record, for a device no longer listed, skips the block
    // warning.
    const VorlenDeviceList::Info fresh = window->listedDevice(device.serialNumber);
    logRecord(LogError, OperationLogTexts::kPinChangeFailure.arg(deviceName(), deviceSerial()));
    logRecord(LogError, errorText);
    Gui2::showCritical(parentWidget(), titleText(), OperationLogTexts::kPinChangeFailureText);
    if (fresh.isValid() && fresh.isBlocked()) {
        logRecord(LogWarn, OperationLogTexts::kBlocked.arg(fresh.nameText(), fresh.serialNumberText()));
        Gui2::showWarning(parentWidget(), titleText(), kBlockedText);
    }
    emit erase(device.serialNumber);
}
