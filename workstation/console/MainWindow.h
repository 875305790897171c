// The agent's controller: a main window that is never shown. It owns the long-lived
// objects (device list, registration database access, the about, log view and device
// manager dialogs, the device notification), puts the tray icon and its menu into the
// notification area, reacts to devices coming and going, starts and tracks the commands
// run on a device, and ends the program on request.
#pragma once

#include "CommandHost.h"
#include "VorlenBuildInfo.h"
#include "PendingOperation.h"
#include "VorlenDeviceList.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>

class AccessCommand;
class BaseCommand;
class DeviceEventHandler;
class FileLogger;
class ILog;
class IntegrityControl;
class UsbFilterSwitch;
class QAction;
class QMenu;
class SettingsControl;
class VorlenDeviceNotification;

namespace Vorlen::Core::AuthenticationServer {
class AuthServerManager;
}
namespace Vorlen::Shared::Gui2 {
class AboutDialog;
class LogViewDialog;
class VorlenAgentDialog;
}

class MainWindow : public QMainWindow, public CommandHost {
    Q_OBJECT
public:
    using AuthServerManager = Vorlen::Core::AuthenticationServer::AuthServerManager;
    using CommandMap = std::map<std::uint32_t, QPointer<BaseCommand>>;

    // Program version and the about box's version text "1.1 (build 00219) ".
    static constexpr int kVersionMajor = Vorlen::BuildInfo::kVersionMajor;
    static constexpr int kVersionMinor = Vorlen::BuildInfo::kVersionMinor;
    static constexpr int kBuildNumber = Vorlen::BuildInfo::kBuildNumber;
    static QString versionText();

    // Builds everything in order: device list, server manager (opens the registration
    // database), the three dialogs, the initial log read, the start record, the device
    // notification, the database check with the computer registration on a first start,
    // the devices present, the tray icon and menu.
    // Throws std::logic_error when a dialog's QML file is missing (the text is its path),
    // int -1 when the database check refuses the start; a database error while opening the
    // database propagates as std::logic_error too.
    MainWindow(QWidget *parent, std::shared_ptr<SettingsControl> settings, const QString &dataFolder,
               ILog *logger);
    ~MainWindow() override;

    // What the commands use (CommandHost).
    std::shared_ptr<SettingsControl> settings() const override { return settings_; }
    std::shared_ptr<AuthServerManager> authServerManager() const override { return authServerManager_; }
    WorkerEnvironment workerEnvironment() const override { return workerEnvironment_; }
    VorlenDeviceList::Info rereadDevice(std::uint32_t serialNumber) override;
    VorlenDeviceList::Info listedDevice(std::uint32_t serialNumber) const override;
    void deviceLeftInterface(const VorlenDevicePath &path) override { deviceDisconnected(path); }
    void showBalloon(const QString &title, const QString &text) override { showTrayMessage(title, text); }

    std::shared_ptr<VorlenDeviceList> deviceList() const { return deviceList_; }
    // How the workers reach devices and how long they pause (tests shorten the pauses).
    void setWorkerEnvironment(WorkerEnvironment environment) { workerEnvironment_ = std::move(environment); }

    // Registration database check and the computer registration of a first start. True
    // when the program may start.
    bool checkVersion();

    // The pieces the tray shows (for the session and for tests).
    QSystemTrayIcon *trayIcon() const { return trayIcon_; }
    QMenu *trayMenu() const { return trayMenu_; }
    QAction *filterAction() const { return filterAction_; }
    QAction *integrityAction() const { return integrityAction_; }
    QAction *exitAction() const { return exitAction_; }
    Vorlen::Shared::Gui2::VorlenAgentDialog *agentDialog() const { return agentDialog_.get(); }
    // Device reads still running on workers (arrivals, devices present at start, re-reads).
    int deviceEventsPending() const;
    Vorlen::Shared::Gui2::LogViewDialog *logViewDialog() const { return logViewDlg_.get(); }
    Vorlen::Shared::Gui2::AboutDialog *aboutDialog() const { return aboutDialog_.get(); }
    // The running command of a kind for a device, null when there is none.
    BaseCommand *accessCommand(std::uint32_t serialNumber) const;
    // Whether the program log's file records have all been loaded into the log view.
    bool isLogHandedOver() const { return logHandedOver_; }

    // The exit code the event loop was ended with (0 after the exit command or the end of
    // the session, -1 after a fatal error); meaningful once isQuitting() is true.
    bool isQuitting() const { return quitting_; }
    int exitCode() const { return exitCode_; }

    // An exception that must not pass the event loop (a missing dialog file, a database
    // failure in a device event): logged and shown as the entry point does for a failed
    // start, then the event loop ends with -1.
    void failWithException(const std::exception &error) override;

signals:
    void deviceConnect(const VorlenDeviceList::Info &info, bool registered);
    void deviceDisconnect(const VorlenDeviceList::Info &info);
    void deviceUpdate(const VorlenDeviceList::Info &info, bool registered);
    // A balloon was shown (or would have been, where no tray exists).
    void trayMessageShown(const QString &title, const QString &text);
    // The event loop is being ended (exit command answered Yes, or the session ends).
    void quitting();

public slots:
    void getHashOutMessage();
    // The user's session ends (SIGTERM, SIGHUP, SIGINT): end as after the exit command's
    // Yes, without asking.
    void endSession();

public slots:
    void trayIconEvent(QSystemTrayIcon::ActivationReason reason);
    void quitApplication();
    // Without a system tray: the device manager was closed.
    void deviceManagerClosedWithoutTray();
    void showTrayMessage(const QString &title, const QString &text,
                         QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::Information);

    void showEnterPinDialog(const VorlenDeviceList::Info &info);
    void showRegVorlenDialog(const VorlenDeviceList::Info &info);
    void showCancelRegVorlenDialog(const VorlenDeviceList::Info &info);
    void showChangePinVorlenDialog(const VorlenDeviceList::Info &info);
    void showUnlockVorlenDialog(const VorlenDeviceList::Info &info);

    void showAboutDialog();
    void showLogViewDialog();
    void showVorlenAgentDialog();
    // Without a tray: the device manager's menu button pops up the tray's menu under it.
    void popupMenuAt(int x, int y);
    // Shows the device manager and brings it to the front (a second start asked for it).
    void raiseDeviceManager();

    void deviceConnected(const VorlenDevicePath &path);
    void deviceDisconnected(const VorlenDevicePath &path);
    void deviceUpdated(const VorlenDeviceList::Info &info);
    void removeCommand(std::uint32_t serialNumber);

    void filterModeClicked();
    void startControlHash();

    void appendLogFinished();

private:

    enum class CommandKind { Access, Registration, CancelRegistration, ChangePin, Unlock };

    template <typename Command>
    void insertCommand(CommandMap &map, const VorlenDeviceList::Info &info);
    void eraseCommand(CommandMap &map, std::uint32_t serialNumber);

    // Part of checkVersion: the protected region's body and the computer registration.
    bool checkVersionUnprotected();
    bool registerComputer();

    // Start-up steps of the constructor.
    void startInitialLogRead();
    void createDeviceNotification();
    void announcePresentDevices();
    void buildTray();

    void handleDeviceConnected(const VorlenDevicePath &path);
    UsbFilterSwitch usbFilterSwitch() const;
    static void toggle(QWidget *dialog);

    // Runs a slot's body; an exception it raises ends the program through
    // failWithException instead of reaching the event loop.
    template <typename Function>
    void guarded(Function &&function)
    {
        runGuarded(std::forward<Function>(function), [this](const std::exception &error) { failWithException(error); });
    }

    // Ends the event loop (and every modal loop above it) after pointing the program log
    // back at the file logger, so the log view is never the sink while it is destroyed.
    void finishEventLoop(int exitCode);

    // Whether the device lists this computer; Unknown when an entry could not be read.
    Vorlen::Core::AuthenticationServer::DeviceListing serverListing(const VorlenDeviceList::Info &info);
    // Settles a pending operation of the device found at start or plug-in; true when it
    // took the user into an interrupted registration.
    bool resumePendingOperation(const VorlenDeviceList::Info &info);

    // Members in the order of their roles.
    std::unique_ptr<VorlenDeviceNotification> deviceNotification_;
    QString dataFolder_;
    QString configPath_;
    std::shared_ptr<VorlenDeviceList> deviceList_;
    std::shared_ptr<SettingsControl> settings_;
    std::shared_ptr<AuthServerManager> authServerManager_;
    WorkerEnvironment workerEnvironment_ = WorkerEnvironment::standard();
    QSystemTrayIcon *trayIcon_ = nullptr;
    QMenu *trayMenu_ = nullptr;
    QAction *aboutAction_ = nullptr;
    QAction *integrityAction_ = nullptr;
    QAction *agentAction_ = nullptr;
    QAction *filterAction_ = nullptr;
    QAction *exitAction_ = nullptr;
    QAction *logAction_ = nullptr;
    std::shared_ptr<Vorlen::Shared::Gui2::AboutDialog> aboutDialog_;
    std::shared_ptr<Vorlen::Shared::Gui2::LogViewDialog> logViewDlg_;
    std::shared_ptr<Vorlen::Shared::Gui2::VorlenAgentDialog> agentDialog_;
    ILog *logger_ = nullptr;
    CommandMap accessCommands_;
    CommandMap registrationCommands_;
    CommandMap cancelRegistrationCommands_;
    CommandMap changePinCommands_;
    CommandMap unlockCommands_;

    DeviceEventHandler *deviceEvents_ = nullptr;
    IntegrityControl *integrityControl_ = nullptr;
    bool logHandedOver_ = false;
    bool quitting_ = false;
    int exitCode_ = 0;
};
