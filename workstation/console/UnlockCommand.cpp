#include "UnlockCommand.h"

#include "ChangePINThread.h"
#include "CommandInput.h"
#include "ILog.h"
#include "MainWindow.h"
#include "MsgBox.h"
#include "PrintPinCodeDialog.h"
#include "UnlockVorlenDialog.h"

#include <QDebug>

#include <memory>

namespace Gui2 = Vorlen::Shared::Gui2;

namespace {

const QString kWaitText = QStringLiteral("Выполняется разблокирование Ворлена. Пожалуйста, подождите...");
const QString kSuccessLog =
    QStringLiteral("Разблокирование Ворлена [Имя: %1, Серийный номер: %2] выполнено успешно");
const QString kFailureLog =
    QStringLiteral("Разблокирование Ворлена [Имя: %1, Серийный номер: %2] выполнить не удалось");
const QString kFailureText = QStringLiteral("Не удалось выполнить разблокирование Ворлена");

} // namespace

QString UnlockCommand::titleText()
{
    return QStringLiteral("Разблокирование Ворлена");
}

UnlockCommand::UnlockCommand(const VorlenDeviceList::Info &info, QObject *parent)
    : BaseCommand(info, parent)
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
    qDebug() << "UnlockCommand::execute";
    BusyGuard busy(this);
    CommandInput::runGuarded(mainWindow(), [this] { run(); });
}

void UnlockCommand::run()
{
    auto *dialog = qobject_cast<Gui2::UnlockVorlenDialog *>(dialog_.data());
    MainWindow *window = mainWindow();
    if (!dialog || !window)
        return;

    QString code = dialog->getRegCode();
    QString pin = dialog->getPinCode(); // empty: have a PIN generated
    QString problem = CommandInput::registrationCodeProblem(code);
    if (problem.isEmpty() && !pin.isEmpty())
        problem = CommandInput::pinProblem(pin);
    if (!problem.isEmpty()) {
        wipeText(code);
        wipeText(pin);
        CommandInput::refuseEntry(dialog, titleText(), problem);
        return;
    }

    const VorlenDeviceList::Info &device = info();
    QString errorText;
    QString newPin;
    {
        const ChangePINThread::Parameters parameters = CommandInput::pinChangeParameters(device, pin, code);
        wipeText(code);
        wipeText(pin);
        auto thread = std::make_unique<ChangePINThread>(this, window->authServerManager(), parameters);
        runWorker(thread.get(), titleText(), kWaitText);
        errorText = thread->errorText();
        if (errorText.isEmpty()) {
            PinCodeBlock block = thread->pinBlock();
            newPin = CommandInput::textOfPinBlock(block);
            wipeBlock(block.data(), block.size());
        }
    }

    if (errorText.isEmpty()) {
        emit updateDevice(device);
        logRecord(LogInfo, kSuccessLog.arg(deviceName(), deviceSerial()));
        {
            Gui2::PrintPinCodeDialog printout(titleText(), deviceName(), deviceSerial(), newPin, true,
                                              parentWidget());
            wipeText(newPin);
            printout.exec();
        }
    } else {
        logRecord(LogError, kFailureLog.arg(deviceName(), deviceSerial()));
        logRecord(LogError, errorText);
        Gui2::showCritical(parentWidget(), titleText(), kFailureText);
    }
    emit erase(device.serialNumber);
}
