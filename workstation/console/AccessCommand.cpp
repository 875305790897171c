/*
 * Runs the access operation for one device. The constructor builds a PIN dialog only for a device
 * with a PIN, and routes deviceDisconnect and showMessage to the host window. Accepting the
 * dialog, or showDialog on a device without a PIN, calls execute. execute marks the command busy
 * and runs run() under guarded. run collects and wipes the PIN, runs AuthenticationThread behind
 * the wait dialog, then either reports success and hands the device over, or shows the error,
 * re-reads the device to detect blocking and emits erase.
 */
#include "AccessCommand.h"

#include "AccessParameters.h"
#include "AuthenticationThread.h"
#include "EnterPinCodeDialog.h"
#include "ILog.h"
#include "CommandHost.h"
#include "MsgBox.h"
#include "OperationLogTexts.h"
#include "PinCodeText.h"
#include "SettingsControl.h"

#include "TraceLog.h"

#include <memory>
#include <stdexcept>

using namespace Vorlen::Shared::Gui2;

namespace {

const QString kWaitText = QStringLiteral("Выполняется доступ к Ворлену. Пожалуйста, подождите...");
const QString kSuccessText = QStringLiteral("Доступ к Ворлену [Имя: %1] получен");
const QString kBlockedText =
    QStringLiteral("Превышено допустимое количество ошибок при вводе PIN-кода.\nВорлен заблокирован.");

} // namespace

QString AccessCommand::titleText()
{
    return QStringLiteral("Доступ к Ворлену");
}

AccessCommand::AccessCommand(const VorlenDeviceList::Info &info, QObject *parent)
    : BaseCommand(info, parent)
{
    // Called here rather than in BaseCommand because a virtual call made inside the base
    // constructor would not reach this override.
    doCreate();
    CommandHost *window = host();
    Q_ASSERT(window);
    // The connections use this as their context, so they end when the command is deleted; the
    // lambdas hold the raw window pointer.
    if (window) {
        connect(this, &AccessCommand::deviceDisconnect, this,
                [window](const VorlenDevicePath &path) { window->deviceLeftInterface(path); });
        connect(this, &AccessCommand::showMessage, this,
                [window](const QString &title, const QString &text) { window->showBalloon(title, text); });
    }
}

void AccessCommand::doCreate()
{
    // A device without a PIN gets no dialog; showDialog then runs execute directly.
    if (!info().usePassword())
        return;
    dialog_ = new EnterPinCodeDialog(titleText(), info().nameText(), info().serialNumberText(), parentWidget());
    connect(dialog_.data(), &QDialog::accepted, this, &AccessCommand::execute);
}

void AccessCommand::showDialog()
{
    if (!info().usePassword()) {
        execute();
        return;
    }
    BaseCommand::showDialog();
}

void AccessCommand::execute()
{
    // The guard keeps release() from deleting the command while the operation and its message
    // boxes run.
    BusyGuard busy(this);
    guarded([this] { run(); });
}

void AccessCommand::run()
{
    qCDebug(lcVorlenCommands) << "AccessCommand::execute";
    CommandHost *window = host();
    Q_ASSERT(window);
    if (!window)
        return;

    const VorlenDeviceList::Info &device = info();
    QString pin;
    if (device.usePassword()) {
        auto *dialog = qobject_cast<EnterCodeDialog *>(dialog_.data());
        Q_ASSERT(dialog);
        if (dialog)
            pin = dialog->getCode();
    }
    // An invalid device, or a PIN device with no code entered, ends here: nothing is logged and no
    // worker runs, but the text is still wiped.
    if (!device.isValid() || (device.usePassword() && pin.isEmpty())) {
        wipeText(pin);
        return;
    }

    const QString name = device.nameText();
    const QString serial = device.serialNumberText();
    logRecord(LogInfo, OperationLogTexts::kAccessStart.arg(name, serial));

    QString errorText;
    {
        // The parameters and the thread live only inside this block, so the PIN block is wiped by
        // AccessParameters' destructor before any outcome box; errorText is copied out first.
        AccessParameters parameters;
        parameters.info = device;
        if (!pin.isEmpty())
            parameters.pin = pinBlockFromText(pin);
        wipeText(pin);
        parameters.dbPath = window->settings()->dbPath();
        auto thread = std::make_unique<AuthenticationThread>(this, window->settings(), parameters,
                                                             window->workerEnvironment());
        runWorker(thread.get(), titleText(), kWaitText);
        errorText = thread->errorText();
    }

    if (errorText.isEmpty()) {
        logRecord(LogDebug, QStringLiteral("Here %1,%2").arg(QStringLiteral("AccessCommand::execute")).arg(78));
        logRecord(LogInfo, OperationLogTexts::kAccessSuccess.arg(name, serial));
        // The success path returns without erase; deviceDisconnect lets the main window drop its
        // commands for the device.
        emit deviceDisconnect(device.path);
        if (device.usePassword())
            showInformation(parentWidget(), titleText(), kSuccessText.arg(name));
        else
            emit showMessage(titleText(), kSuccessText.arg(name));
        return;
    }

    logRecord(LogError, OperationLogTexts::kAccessFailure.arg(name, serial, errorText));
    showCritical(parentWidget(), titleText(), errorText);
    // Blocking is learned only by re-reading the device by serial number after a failure;
    // updateDevice then carries the command's own record.
    const VorlenDeviceList::Info fresh = window->rereadDevice(device.serialNumber);
    if (fresh.isValid() && fresh.isBlocked()) {
        emit updateDevice(device);
        logRecord(LogWarn, OperationLogTexts::kBlocked.arg(fresh.nameText(), fresh.serialNumberText()));
        showWarning(parentWidget(), titleText(), kBlockedText);
    }
    // Every failure ends the command's turn in the main window's map.
    emit erase(device.serialNumber);
}
