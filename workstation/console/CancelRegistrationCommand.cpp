/*
 * Runs the cancel-registration operation on one device. The constructor builds a registration-code
 * dialog whose accepted() calls execute, and execute runs run() under BusyGuard and guarded. run
 * checks the code through CommandInput, runs ResetSMThread behind the wait dialog and logs the
 * outcome. On success it re-reads the device and emits updateDevice; on failure it shows a fixed
 * failure text. Either way, once the worker has run, erase ends the command's turn.
 */
#include "CancelRegistrationCommand.h"

#include "CommandInput.h"
#include "EnterCodeDialog.h"
#include "ILog.h"
#include "CommandHost.h"
#include "MsgBox.h"
#include "OperationLogTexts.h"
#include "ResetSMThread.h"

#include "TraceLog.h"

#include <memory>

namespace Gui2 = Vorlen::Shared::Gui2;

namespace {

const QString kWaitText =
    QStringLiteral("Выполняется аннулирование регистрации Ворлена. Пожалуйста, подождите...");
const QString kSuccessText = QStringLiteral("Аннулирование регистрации Ворлена выполнено успешно");

} // namespace

QString CancelRegistrationCommand::titleText()
{
    return QStringLiteral("Аннулирование регистрации Ворлена");
}

CancelRegistrationCommand::CancelRegistrationCommand(const VorlenDeviceList::Info &info, QObject *parent)
    : BaseCommand(info, parent)
{
    // Called here because a virtual call made inside the BaseCommand constructor would not reach
    // this override.
    doCreate();
}

void CancelRegistrationCommand::doCreate()
{
    dialog_ = new Gui2::EnterRegCodeDialog(titleText(), deviceName(), deviceSerial(), parentWidget());
    connect(dialog_.data(), &QDialog::accepted, this, &CancelRegistrationCommand::execute);
}

void CancelRegistrationCommand::execute()
{
    qCDebug(lcVorlenCommands) << "CancelRegistrationCommand::execute";
    BusyGuard busy(this);
    guarded([this] { run(); });
}

void CancelRegistrationCommand::run()
{
    auto *dialog = qobject_cast<Gui2::EnterRegCodeDialog *>(dialog_.data());
    CommandHost *window = host();
    // Without its dialog or a host, the command does nothing and stays in the map.
    if (!dialog || !window)
        return;

    QString code = dialog->getCode();
    // A rejected code returns before any worker, without erase, so the dialog can be used again.
    if (!CommandInput::acceptRegistrationCode(dialog, titleText(), code))
        return;

    const VorlenDeviceList::Info &device = info();
    QString errorText;
    {
        auto thread = CommandInput::makeCodeWorker<ResetSMThread>(this, *window, device, code);
        runWorker(thread.get(), titleText(), kWaitText);
        errorText = thread->errorText();
    }

    if (errorText.isEmpty()) {
        logRecord(LogInfo, OperationLogTexts::kCancelSuccess.arg(deviceName(), deviceSerial()));
        VorlenDeviceList::Info fresh = window->rereadDevice(device.serialNumber);
        // A device that no longer answers is still named by the command's own record, so
        // the main window re-reads the right serial number.
        emit updateDevice(fresh.isValid() ? fresh : device);
        Gui2::showInformation(parentWidget(), titleText(), kSuccessText);
    } else {
        logRecord(LogError, OperationLogTexts::kCancelFailure.arg(deviceName(), deviceSerial()));
        // The box shows a fixed text instead of the worker's errorText.
        Gui2::showCritical(parentWidget(), titleText(), OperationLogTexts::kCancelFailureText);
    }
    // Reached after every worker run, whether it succeeded or failed.
    emit erase(device.serialNumber);
}
