// MainWindow: reactions to devices coming and going, and the maps of running commands.
#include "MainWindow.h"

#include "DeviceEventHandler.h"
#include "FailureReport.h"
#include "QmlFileError.h"
#include "SecretBytes.h"

#include "AccessCommand.h"
#include "AuthServerManager.h"
#include "BaseCommand.h"
#include "CancelRegistrationCommand.h"
#include "ChangePinCommand.h"
#include "CommandInput.h"
#include "GostWipe.h"
#include "ILog.h"
#include "MsgBox.h"
#include "RegistrationCommand.h"
#include "SettingsControl.h"
#include "TraceLog.h"
#include "UnlockCommand.h"

#include <QDebug>

#include <cstring>
#include <optional>
#include <stdexcept>

using namespace Vorlen::Shared::Gui2;
using Vorlen::Core::AuthenticationServer::AuthServerRecord;
using Vorlen::Core::AuthenticationServer::DeviceListing;
using Vorlen::Core::AuthenticationServer::PendingAction;
using Vorlen::Core::AuthenticationServer::PendingOperation;

namespace {

// Title used for this file's warning and critical boxes and for every tray balloon it raises.
const QString kAppTitle = QStringLiteral("Revuvidov Avuzu");

// Logged when the device list gives no valid info for a path that just connected; %1 is that path.
const QString kNoInfoLog = QStringLiteral("Не удалось получить информацию о подключенном Ворлене [path: %1]");
const QString kStaleLog = QStringLiteral(
    "Регистрационные данные Ворлена [Имя: %1, Серийный номер: %2] в базе зарегистрированных Ворленов устарели. "
    "Соответствующая запись удалена.");
const QString kUnreadListLog = QStringLiteral(
    "Не удалось прочитать список серверов аутентификации Ворлена [Имя: %1, Серийный номер: %2]. "
    "Регистрационные данные Ворлена сохранены.");
const QString kPendingKeptLog = QStringLiteral(
    "Незавершенную операцию Ворлена [Имя: %1, Серийный номер: %2] завершить сейчас нельзя: Ворлен прочитан не "
    "полностью. Операция будет завершена при следующем подключении.");
const QString kPendingDroppedLog = QStringLiteral(
    "Прерванная регистрация Ворлена [Имя: %1, Серийный номер: %2] не была принята Ворленом. Соответствующая запись "
    "удалена.");
const QString kPinShownLog =
    QStringLiteral("Смена PIN-кода Ворлена [Имя: %1, Серийный номер: %2] была прервана; новый PIN-код показан повторно");
const QString kPinChangeTitle = QStringLiteral("Смена PIN-кода Ворлена");
const QString kPinShownText = QStringLiteral(
    "Смена PIN-кода Ворлена [Имя: %1, Серийный номер: %2] была прервана.\n"
    "Если прежний PIN-код не подходит, действует новый PIN-код: %3");
const QString kBlockedWarning = QStringLiteral(
    "Подключенный Ворлен находится в заблокированном состоянии.\nДальнейшая работа с ним невозможна.");
const QString kBlockedBalloon = QStringLiteral("Подключен заблокированный Ворлен");
const QString kRegisteredBalloon = QStringLiteral("Подключен зарегистрированный Ворлен");
const QString kUnregisteredBalloon = QStringLiteral("Подключен незарегистрированный Ворлен");

// Values of info.state() compared in handleDeviceConnected, resumePendingOperation and
// deviceUpdated; a registered device whose state is neither keeps its database row and skips the
// blocked check.
constexpr int kStateNotRegistered = 2;
constexpr int kStateRegistered = 4;

// The id bytes of a device's server entry as characters, up to the first 0xFF (the ids the
// device reports are expected to be digits; anything else is shown escaped).
QString entryIdText(std::uint32_t id)
{
    // Reads the id least significant byte first and stops at the first 0xFF. For example,
    // 0xFFFF3231 gives bytes 0x31 and 0x32, then 0xFF ends the loop, so the text is "12". A byte
    // 0x05 would appear as "\x05".
    QString text;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(id >> (8 * i));
        if (byte == 0xFF)
            break;
        if (byte >= 0x20 && byte < 0x7F)
            text += QLatin1Char(static_cast<char>(byte));
        else
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return text;
}

// A 64-byte name field as UTF-8 text up to its first NUL; empty when it starts with 0xFF.
QString nameFieldText(const std::uint8_t *field)
{
    // The caller must pass at least 64 readable bytes. A leading 0xFF yields an empty string.
    if (field[0] == 0xFF)
        return {};
    const void *nul = std::memchr(field, 0, 64);
    // With no NUL in the 64 bytes, all 64 are decoded; a NUL at offset 5 gives a 5-byte string.
    const auto length = nul ? static_cast<const std::uint8_t *>(nul) - field : 64;
    return QString::fromUtf8(reinterpret_cast<const char *>(field), length);
}

} // namespace

// --- commands -------------------------------------------------------------------------

template <typename Command>
void MainWindow::insertCommand(CommandMap &map, const VorlenDeviceList::Info &info)
{
    // An invalid info does nothing. A map entry whose QPointer has gone null (its command was
    // deleted) is treated as absent and replaced by a new command.
    qCDebug(lcVorlenAgent) << "insertCommand";
    if (!info.isValid())
        return;
    QPointer<BaseCommand> command;
    const auto it = map.find(info.serialNumber);
    if (it != map.end() && it->second) {
        command = it->second;
    } else {
        try {
            command = new Command(info, this);
        } catch (const Vorlen::Shared::Gui2::QmlFileError &error) {
            const FailureReport report = failureReport(error);
            logRecord(LogError, report.logLine);
            showCritical(this, kAppTitle, report.boxText);
            return;
        }
        // The entry is stored and connected before showDialog, so an erase emitted while the
        // dialog runs finds and removes it.
        map[info.serialNumber] = command;
        connect(command.data(), &BaseCommand::updateDevice, this, &MainWindow::deviceUpdated);
        connect(command.data(), &BaseCommand::erase, this, &MainWindow::removeCommand);
    }
    // Showing may run the whole operation (a device without PIN) and drop the entry again.
    command->showDialog();
}

// The entry leaves the map before closeDialog and release. A removeCommand re-entered from those
// calls then finds nothing to erase. An unknown serial number is a no-op.
void MainWindow::eraseCommand(CommandMap &map, std::uint32_t serialNumber)
{
    qCDebug(lcVorlenAgent) << "eraseCommand";
    const auto it = map.find(serialNumber);
    if (it == map.end())
        return;
    const QPointer<BaseCommand> command = it->second;
    map.erase(it);
    if (command) {
        command->closeDialog();
        command->release();
    }
}

// Each of the five show slots runs the same insertCommand path against its own map, so a device
// can have one live command of each kind at once.
void MainWindow::showEnterPinDialog(const VorlenDeviceList::Info &info)
{
    qCDebug(lcVorlenAgent) << "MainWindow::showEnterPinDialog";
    guarded([&] { insertCommand<AccessCommand>(accessCommands_, info); });
}

void MainWindow::showRegVorlenDialog(const VorlenDeviceList::Info &info)
{
    qCDebug(lcVorlenAgent) << "MainWindow::showRegVorlenDialog";
    guarded([&] { insertCommand<RegistrationCommand>(registrationCommands_, info); });
}

void MainWindow::showCancelRegVorlenDialog(const VorlenDeviceList::Info &info)
{
    qCDebug(lcVorlenAgent) << "MainWindow::showCancelRegVorlenDialog";
    guarded([&] { insertCommand<CancelRegistrationCommand>(cancelRegistrationCommands_, info); });
}

void MainWindow::showChangePinVorlenDialog(const VorlenDeviceList::Info &info)
{
    qCDebug(lcVorlenAgent) << "MainWindow::showChangePinVorlenDialog";
    guarded([&] { insertCommand<ChangePinCommand>(changePinCommands_, info); });
}

void MainWindow::showUnlockVorlenDialog(const VorlenDeviceList::Info &info)
{
    qCDebug(lcVorlenAgent) << "MainWindow::showUnlockVorlenDialog";
    guarded([&] { insertCommand<UnlockCommand>(unlockCommands_, info); });
}

// Chooses the map by the sender's dynamic type. A direct call with no sender, or a sender of
// another type, erases nothing.
void MainWindow::removeCommand(std::uint32_t serialNumber)
{
    QObject *from = sender();
    if (qobject_cast<AccessCommand *>(from)) {
        eraseCommand(accessCommands_, serialNumber);
        return;
    }
    if (qobject_cast<RegistrationCommand *>(from)) {
        eraseCommand(registrationCommands_, serialNumber);
        return;
    }
    if (qobject_cast<CancelRegistrationCommand *>(from)) {
        eraseCommand(cancelRegistrationCommands_, serialNumber);
        return;
    }
    if (qobject_cast<ChangePinCommand *>(from)) {
        eraseCommand(changePinCommands_, serialNumber);
        return;
    }
    if (qobject_cast<UnlockCommand *>(from)) {
        eraseCommand(unlockCommands_, serialNumber);
        return;
    }
}

// --- device events --------------------------------------------------------------------

void MainWindow::deviceConnected(const VorlenDevicePath &path)
{
    qCDebug(lcVorlenAgent) << "MainWindow::deviceConnected";
    guarded([&] { handleDeviceConnected(path); });
}

// Settles the database row against what the device reports, then decides on the blocked warning,
// the connect signal, the balloon and the PIN dialog.
void MainWindow::handleDeviceConnected(const VorlenDevicePath &path)
{
    const VorlenDeviceList::Info info = deviceList_->info(path);
    if (!info.isValid()) {
        logRecord(LogError, kNoInfoLog.arg(QString::fromStdString(path)));
        return;
    }

    // Trace: a registered row with state 2 is forgotten, and the blocked check stays on. A row
    // with state 4 whose server list holds this server skips the blocked check. A device with no
    // row keeps the blocked check.
    bool registered = authServerManager_->isDeviceRegistered(info.serialNumber);
    bool checkBlocked = true;
    if (registered) {
        if (info.state() == kStateNotRegistered) {
            // The device says it is not registered: the database row is stale.
            authServerManager_->forgetDevice(info.serialNumber);
            registered = false;
        } else if (info.state() != kStateRegistered) {
            checkBlocked = false;
        } else {
            // Only a device in state 4 with a row costs a server-list comparison. NotRegistered
            // and OtherServersOnly both drop the row and log it as stale.
            switch (serverListing(info)) {
            case DeviceListing::ListsThisServer:
                checkBlocked = false;
                break;
            case DeviceListing::Unknown:
                // One unanswered entry request proves nothing: the row stays.
                logRecord(LogWarn, kUnreadListLog.arg(info.nameText(), info.serialNumberText()));
                checkBlocked = false;
                break;
            case DeviceListing::NotRegistered:
            case DeviceListing::OtherServersOnly:
                authServerManager_->forgetDevice(info.serialNumber);
                registered = false;
                logRecord(LogWarn, kStaleLog.arg(info.nameText(), info.serialNumberText()));
                break;
            }
        }
    }

    // A blocked device that reaches this check gets only the warning: no deviceConnect, no
    // balloon, no pending-operation handling.
    if (checkBlocked && info.isBlocked()) {
        showWarning(this, kAppTitle, kBlockedWarning);
        return;
    }

    emit deviceConnect(info, registered);

    // The blocked balloon appears only for blocked devices that skipped the check above, such as a
    // registered device with an unlisted state or one listing this server.
    if (info.isBlocked()) {
        showTrayMessage(kAppTitle, kBlockedBalloon);
    } else if (registered) {
        showTrayMessage(kAppTitle, kRegisteredBalloon);
    } else {
        showTrayMessage(kAppTitle, kUnregisteredBalloon);
    }
    // An interrupted registration comes first; the device opens once it is settled.
    if (!resumePendingOperation(info) && registered && !info.isBlocked() && info.usePassword())
        showEnterPinDialog(info);
}

bool MainWindow::resumePendingOperation(const VorlenDeviceList::Info &info)
{
    // With no pending record, returns false at once. The device's server list is compared only in
    // state 4; any other state counts as NotRegistered.
    const std::optional<PendingOperation> pending = authServerManager_->pendingOperation(info.serialNumber);
    if (!pending)
        return false;
    const DeviceListing listing =
        info.state() == kStateRegistered ? serverListing(info) : DeviceListing::NotRegistered;
    switch (Vorlen::Core::AuthenticationServer::pendingAction(*pending, listing)) {
    case PendingAction::Keep:
        logRecord(LogWarn, kPendingKeptLog.arg(info.nameText(), info.serialNumberText()));
        break;
    case PendingAction::ForgetRegistration:
        authServerManager_->forgetDevice(info.serialNumber);
        logRecord(LogWarn, kPendingDroppedLog.arg(info.nameText(), info.serialNumberText()));
        break;
    case PendingAction::ShowPin: {
        logRecord(LogWarn, kPinShownLog.arg(info.nameText(), info.serialNumberText()));
        // The plain PIN lives only in these two strings, and both are wiped. The pending PIN is
        // confirmed only after the information box has been closed.
        QString pin = CommandInput::textOfPinBlock(pending->pin);
        QString text = kPinShownText.arg(info.nameText(), info.serialNumberText(), pin);
        wipeText(pin);
        showInformation(this, kPinChangeTitle, text);
        wipeText(text);
        authServerManager_->confirmPendingPin(info.serialNumber);
        break;
    }
    case PendingAction::ShowRegistration:
    case PendingAction::FinishRollback: {
        // count() is checked before operator[], because operator[] alone would insert an empty
        // entry for a device that has no command.
        if (registrationCommands_.count(info.serialNumber) && registrationCommands_[info.serialNumber])
            break; // a registration of this device is running and settles the record itself
        // Built without the QmlFileError catch used in insertCommand, so a missing QML file
        // propagates to the caller; from handleDeviceConnected it reaches guarded() and ends the
        // program.
        auto *command = new RegistrationCommand(info, this);
        registrationCommands_[info.serialNumber] = command;
        connect(command, &BaseCommand::updateDevice, this, &MainWindow::deviceUpdated);
        connect(command, &BaseCommand::erase, this, &MainWindow::removeCommand);
        // Returning true tells handleDeviceConnected to skip the PIN dialog while the registration
        // settles.
        command->resume(*pending);
        return true;
    }
    }
    return false;
}

DeviceListing MainWindow::serverListing(const VorlenDeviceList::Info &info)
{
    // The two debug records show the device's first entry and the database's own server, so
    // mismatches can be compared in the log.
    logRecord(LogDebug, QStringLiteral("SA count - %1").arg(info.authServers.size()));
    if (!info.authServers.empty()) {
        const AuthServerEntry &first = info.authServers.front();
        logRecord(LogDebug, QStringLiteral("device SA id: %1; name: %2")
                                .arg(entryIdText(first.id), nameFieldText(first.name.data())));
    }

    // The record stays under the WipeOnExit guard for the whole function, early return included.
    AuthServerRecord record{};
    Vorlen::Core::AuthenticationServer::WipeOnExit wipe(record);
    authServerManager_->readAuthServer(record);
    logRecord(LogDebug, QStringLiteral("Base SA id: %1; name: %2")
                            .arg(record.id, 10, 10, QLatin1Char('0'))
                            .arg(nameFieldText(record.description)));

    // A match needs an equal id and all 64 name bytes equal. A match wins even when the server
    // list was only partly read; without one, a failed read gives Unknown and a complete read
    // gives OtherServersOnly. NotRegistered is never returned here.
    for (const AuthServerEntry &entry : info.authServers) {
        if (entry.id == record.id && std::memcmp(entry.name.data(), record.description, 64) == 0)
            return DeviceListing::ListsThisServer;
    }
    return info.authServerReadFailed ? DeviceListing::Unknown : DeviceListing::OtherServersOnly;
}

void MainWindow::deviceDisconnected(const VorlenDevicePath &path)
{
    qCDebug(lcVorlenAgent) << "MainWindow::deviceDisconnected";
    // Not run through guarded(). A missing device list, or a path the list no longer resolves,
    // ends the call silently and leaves the commands running.
    if (!deviceList_)
        return;
    const VorlenDeviceList::Info info = deviceList_->info(path);
    if (!info.isValid())
        return;
    // Every kind of command for the serial number is closed before deviceDisconnect is emitted, so
    // listeners see the device with no dialogs open.
    eraseCommand(accessCommands_, info.serialNumber);
    eraseCommand(registrationCommands_, info.serialNumber);
    eraseCommand(cancelRegistrationCommands_, info.serialNumber);
    eraseCommand(changePinCommands_, info.serialNumber);
    eraseCommand(unlockCommands_, info.serialNumber);
    emit deviceDisconnect(info);
}

// The device is re-read by serial number before anything is decided. Like the connect path, it
// drops a row the device reports as state 2, but it does no server-list comparison.
void MainWindow::deviceUpdated(const VorlenDeviceList::Info &info)
{
    qCDebug(lcVorlenAgent) << "MainWindow::deviceUpdated";
    guarded([&] {
        const VorlenDeviceList::Info current = rereadDevice(info.serialNumber);
        bool registered = authServerManager_->isDeviceRegistered(info.serialNumber);
        if (registered && current.state() == kStateNotRegistered) {
            authServerManager_->forgetDevice(info.serialNumber);
            registered = false;
        }
        emit deviceUpdate(current, registered);
    });
}

int MainWindow::deviceEventsPending() const
{
    // Without a DeviceEventHandler, nothing runs on workers, so zero.
    return deviceEvents_ ? deviceEvents_->pendingReads() : 0;
}

// Without a handler, falls back to the device list's current info instead of a fresh read.
VorlenDeviceList::Info MainWindow::rereadDevice(std::uint32_t serialNumber)
{
    // The read runs on a worker; the event loop keeps running while it waits.
    return deviceEvents_ ? deviceEvents_->rereadAndWait(serialNumber) : deviceList_->info(serialNumber);
}

VorlenDeviceList::Info MainWindow::listedDevice(std::uint32_t serialNumber) const
{
    // Gives the cached info from the device list and never starts a read; an unknown serial yields
    // whatever the list returns for it.
    return deviceList_->info(serialNumber);
}
