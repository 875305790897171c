#include "MainWindow.h"

#include "DesktopNotifier.h"

#include "FailureReport.h"

#include "AboutDialog.h"
#include "AccessCommand.h"
#include "ControlHashThread.h"
#include "DeviceEventHandler.h"
#include "FileLogger.h"
#include "ILog.h"
#include "IPalette.h"
#include "IntegrityControl.h"
#include "LogViewDialog.h"
#include "MsgBox.h"
#include "SettingsControl.h"
#include "TraceLog.h"
#include "UsbFilterSwitch.h"
#include "VorlenAgentDialog.h"
#include "VorlenDeviceNotification.h"
#include "WaitDialog.h"

#include "AuthServerManager.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QThread>

#include <exception>
#include <stdexcept>

using namespace Vorlen::Shared::Gui2;
using Vorlen::Core::AuthenticationServer::AuthServerManager;

namespace {

const QString kAppTitle = QStringLiteral("Revuvidov Avuzu");
const QString kTitleIcon = QStringLiteral(":/mainicon/titleIcon");
const QString kExitIcon = QStringLiteral(":/mainicon/exitIcon");

const QString kStartedLog = QStringLiteral("Revuvidov Avuzu запущен");
const QString kFinishedLog = QStringLiteral("Работа Ворленного Агента завершена");
const QString kNoNotificationsLog =
    QStringLiteral("Не удалось настроить систему оповещений о подключении/отключении Ворленов");
const QString kNoTrayLog = QStringLiteral("Область уведомлений недоступна: окно Revuvidov Avuzu показано "
                                          "вместо значка в области уведомлений");
const QString kQuitQuestion =
    QStringLiteral("Закрытие приложения приведет к невозможности\nработы с Ворленом.\nЗавершить работу?");

DeviceView deviceView(const VorlenDeviceList::Info &info)
{
    DeviceView view;
    view.path = info.path;
    view.serialNumber = info.serialNumber;
    view.status = info.status;
    view.name = info.name;
    return view;
}

QString configPathFor(const QString &folder)
{
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + QStringLiteral("config.ini");
    return folder + QStringLiteral("/config.ini");
}

} // namespace

QString MainWindow::versionText()
{
    return QStringLiteral("%1.%2 (build %3) %4")
        .arg(kVersionMajor)
        .arg(kVersionMinor)
        .arg(kBuildNumber, 5, 10, QLatin1Char('0'))
        .arg(QString());
}

MainWindow::MainWindow(QWidget *parent, std::shared_ptr<SettingsControl> settings, const QString &dataFolder,
                       ILog *logger)
    : QMainWindow(parent)
    , dataFolder_(dataFolder)
{
    deviceList_ = std::make_shared<VorlenDeviceList>(VorlenDeviceList::Empty{});
    settings_ = std::move(settings);
    authServerManager_ = std::make_shared<AuthServerManager>(settings_->dbPath().toStdString());

    aboutDialog_ = std::make_shared<AboutDialog>(QStringLiteral("ПАК \"Личный Ворлен\""), kAppTitle, versionText(), this);
    logViewDlg_ = std::make_shared<LogViewDialog>(QStringLiteral("Журнал регистрации событий"), nullptr, this);
    agentDialog_ = std::make_shared<VorlenAgentDialog>(this);
    logger_ = logger;

    configPath_ = configPathFor(dataFolder_);
    setWindowIcon(QIcon(kTitleIcon));

    // The device manager shows its own view of each record; its actions come back as the
    // list's current record of that device.
    VorlenAgentDialog *manager = agentDialog_.get();
    connect(this, &MainWindow::deviceConnect, manager,
            [manager](const VorlenDeviceList::Info &info, bool registered) { manager->deviceConnected(deviceView(info), registered); });
    connect(this, &MainWindow::deviceDisconnect, manager,
            [manager](const VorlenDeviceList::Info &info) { manager->deviceDisconnected(deviceView(info)); });
    connect(this, &MainWindow::deviceUpdate, manager,
            [manager](const VorlenDeviceList::Info &info, bool registered) { manager->deviceUpdated(deviceView(info), registered); });
    const auto forward = [this](void (MainWindow::*show)(const VorlenDeviceList::Info &)) {
        return [this, show](const DeviceView &view) { (this->*show)(deviceList_->info(view.serialNumber)); };
    };
    connect(manager, qOverload<const DeviceView &>(&VorlenAgentDialog::access), this, forward(&MainWindow::showEnterPinDialog));
    connect(manager, qOverload<const DeviceView &>(&VorlenAgentDialog::registration), this, forward(&MainWindow::showRegVorlenDialog));
    connect(manager, qOverload<const DeviceView &>(&VorlenAgentDialog::cancelRegistration), this, forward(&MainWindow::showCancelRegVorlenDialog));
    connect(manager, qOverload<const DeviceView &>(&VorlenAgentDialog::changePin), this, forward(&MainWindow::showChangePinVorlenDialog));
    connect(manager, qOverload<const DeviceView &>(&VorlenAgentDialog::unlock), this, forward(&MainWindow::showUnlockVorlenDialog));

    globalLog.store(logger_);
    logRecord(LogInfo, kStartedLog);

    try {
        // From here on the log view may be the process-wide sink: whatever ends the
        // construction early must point the sink back at the file logger first.
        startInitialLogRead();
        createDeviceNotification();

        if (!checkVersion()) {
            logRecord(LogDebug, QStringLiteral("Here %1,%2").arg(QStringLiteral("MainWindow::MainWindow")).arg(215));
            throw StartRefused();
        }

        announcePresentDevices();
        buildTray();
    } catch (...) {
        globalLog.store(logger_);
        throw;
    }
}

MainWindow::~MainWindow()
{
    logRecord(LogInfo, kFinishedLog);
    // The log view goes below: it must not stay the sink.
    globalLog.store(logger_);

    // Forget the commands (they are children and go with the window), then the dialogs, the
    // database, the settings, the device list, and last the notification.
    unlockCommands_.clear();
    changePinCommands_.clear();
    cancelRegistrationCommands_.clear();
    registrationCommands_.clear();
    accessCommands_.clear();
    agentDialog_.reset();
    logViewDlg_.reset();
    aboutDialog_.reset();
    authServerManager_.reset();
    settings_.reset();
    deviceList_.reset();
    dataFolder_.clear();
    configPath_.clear();
    deviceNotification_.reset();
}

BaseCommand *MainWindow::accessCommand(std::uint32_t serialNumber) const
{
    const auto it = accessCommands_.find(serialNumber);
    return it == accessCommands_.end() ? nullptr : it->second.data();
}

// --- start-up -------------------------------------------------------------------------

void MainWindow::startInitialLogRead()
{
    auto *fileLogger = dynamic_cast<FileLogger *>(logger_);
    if (!fileLogger)
        return;
    connect(logViewDlg_.get(), &LogViewDialog::logLoaded, this, &MainWindow::appendLogFinished);
    // Attaches the file logger to the view, makes the view the sink and loads the file's
    // records in the background; every later record reaches the view live.
    logViewDlg_->startLogging(fileLogger);
}

void MainWindow::appendLogFinished()
{
    qCDebug(lcVorlenAgent) << "MainWindow::appendLogFinished";
    logHandedOver_ = true;
}

void MainWindow::createDeviceNotification()
{
    deviceEvents_ = new DeviceEventHandler(deviceList_, this);
    connect(deviceEvents_, &DeviceEventHandler::deviceConnected, this, &MainWindow::deviceConnected);
    connect(deviceEvents_, &DeviceEventHandler::deviceDisconnected, this, &MainWindow::deviceDisconnected);
    try {
        deviceNotification_ = std::make_unique<VorlenDeviceNotification>(kVorlenInterfaceClass);
    } catch (const std::exception &) {
        logRecord(LogError, kNoNotificationsLog);
        return;
    }
    connect(deviceNotification_.get(), &VorlenDeviceNotification::arrival, deviceEvents_,
            &DeviceEventHandler::handleArrival);
    connect(deviceNotification_.get(), &VorlenDeviceNotification::removal, deviceEvents_,
            &DeviceEventHandler::handleRemoval);
}

void MainWindow::announcePresentDevices()
{
    // Each present device is read on a worker and shown when its read ends; a database
    // failure then is reported like any other slot's and does not end the program.
    connect(deviceEvents_, &DeviceEventHandler::presentDevice, this, [this](const VorlenDeviceList::Info &info) {
        guarded([&] { emit deviceConnect(info, authServerManager_->isDeviceRegistered(info.serialNumber)); });
    });
    deviceEvents_->handlePresentDevices();
}

void MainWindow::buildTray()
{
    trayMenu_ = new QMenu(this);
    aboutAction_ = trayMenu_->addAction(QStringLiteral("О программе..."), this, &MainWindow::showAboutDialog);
    trayMenu_->addSeparator();
    agentAction_ = trayMenu_->addAction(kAppTitle, this, &MainWindow::showVorlenAgentDialog);
    trayMenu_->addSeparator();

    const UsbFilterSwitch filter = usbFilterSwitch();
    const QString filterCaption = filter.menuCaption();
    if (!filterCaption.isEmpty()) {
        filterAction_ = trayMenu_->addAction(filterCaption, this, &MainWindow::filterModeClicked);
        trayMenu_->addSeparator();
    }

    integrityAction_ = trayMenu_->addAction(QStringLiteral("Контроль целостности ПО"), this, &MainWindow::startControlHash);
    integrityAction_->setEnabled(settings_->hasGroup(QStringLiteral("hash")));
    trayMenu_->addSeparator();
    logAction_ = trayMenu_->addAction(QStringLiteral("Журнал регистрации событий"), this, &MainWindow::showLogViewDialog);
    trayMenu_->addSeparator();
    exitAction_ = trayMenu_->addAction(QIcon(kExitIcon), QStringLiteral("Выход"), this, &MainWindow::quitApplication);

    if (const auto palette = applicationPalette())
        palette->setMenuPalette(trayMenu_);

    trayIcon_ = new QSystemTrayIcon(QIcon(kTitleIcon), this);
    trayIcon_->setToolTip(kAppTitle);
    trayIcon_->setContextMenu(trayMenu_);
    connect(trayIcon_, &QSystemTrayIcon::activated, this, &MainWindow::trayIconEvent);
    connect(trayIcon_, &QSystemTrayIcon::messageClicked, this, &MainWindow::showVorlenAgentDialog);
    trayIcon_->show();

    // Without a notification area (a plain X server, a desktop without an indicator
    // extension) the icon is invisible: the device manager stands in for it.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        logRecord(LogWarn, kNoTrayLog);
        // The device manager is then the only way into the agent: closing it asks whether
        // to end the agent and brings the window back when the user stays.
        connect(agentDialog_.get(), &QDialog::finished, this, &MainWindow::deviceManagerClosedWithoutTray);
        // ... and offers the tray's menu, so the log, the integrity control, the USB filter,
        // About and the exit stay within reach.
        if (QObject *root = agentDialog_->rootObject(); root && root->setProperty("menuOffered", true))
            connect(root, SIGNAL(menuButtonClicked(int,int)), this, SLOT(popupMenuAt(int,int)));
        agentDialog_->show();
    }
}

UsbFilterSwitch MainWindow::usbFilterSwitch() const
{
    const std::shared_ptr<SettingsControl> settings = settings_;
    return UsbFilterSwitch(UsbFilterOps{
        [settings] { return settings->usbFilterInstalled(); },
        [settings] { return settings->usbFilterEnabled(); },
        // The value lies in a machine-wide tree only root may write: the privileged
        // helper writes it and applies it to the attached devices, after polkit asked for
        // an administrator's password.
        [](bool on) { return UsbFilterHelperRun::run(on); },
        [] { return UsbFilterHelperRun::ruleInstalled(); },
    });
}

// --- tray -----------------------------------------------------------------------------

void MainWindow::trayIconEvent(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Context:
        if (trayMenu_)
            trayMenu_->activateWindow();
        break;
    case QSystemTrayIcon::DoubleClick:
        showVorlenAgentDialog();
        break;
    default:
        break;
    }
}

void MainWindow::showTrayMessage(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon)
{
    qCDebug(lcVorlenAgent) << "MainWindow::showTrayMessage";
    if (!trayIcon_)
        return; // still starting: no balloon before the icon exists
    const int timeout = static_cast<int>(settings_->systrayTimeout());
    // An invisible icon's balloon would be lost: the desktop shows it as a notification.
    if (QSystemTrayIcon::isSystemTrayAvailable() || !Vorlen::Console::sendDesktopNotification(title, text, icon, timeout))
        trayIcon_->showMessage(title, text, icon, timeout);
    emit trayMessageShown(title, text);
}

void MainWindow::showAboutDialog()
{
    guarded([this] {
        if (aboutDialog_->isHidden())
            aboutDialog_->show();
    });
}

void MainWindow::showLogViewDialog()
{
    toggle(logViewDlg_.get());
}

void MainWindow::showVorlenAgentDialog()
{
    toggle(agentDialog_.get());
}

void MainWindow::popupMenuAt(int x, int y)
{
    trayMenu_->popup(agentDialog_->mapToGlobal(QPoint(x, y)));
}

void MainWindow::raiseDeviceManager()
{
    qCDebug(lcVorlenAgent) << "MainWindow::raiseDeviceManager";
    agentDialog_->show();
    agentDialog_->raise();
    agentDialog_->activateWindow();
}

void MainWindow::toggle(QWidget *dialog)
{
    if (dialog->isHidden())
        dialog->show();
    else
        dialog->hide();
}

void MainWindow::quitApplication()
{
    guarded([this] {
        const int answer = showQuestion(this, kAppTitle, kQuitQuestion, QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes)
            finishEventLoop(0);
    });
}

void MainWindow::deviceManagerClosedWithoutTray()
{
    qCDebug(lcVorlenAgent) << "MainWindow::deviceManagerClosedWithoutTray";
    if (quitting_)
        return;
    quitApplication();
    if (!quitting_)
        agentDialog_->show();
}

void MainWindow::endSession()
{
    qCDebug(lcVorlenAgent) << "MainWindow::endSession";
    finishEventLoop(0);
}

void MainWindow::finishEventLoop(int exitCode)
{
    if (quitting_)
        return;
    quitting_ = true;
    exitCode_ = exitCode;
    // Records from here on go straight to the file: the log view is destroyed with the
    // window. (The view's downstream logger is this same file logger.)
    globalLog.store(logger_);
    emit quitting();
    // Ends the main loop and every modal loop running above it; loops started later return
    // at once, so the code still on the stack unwinds without waiting for the user.
    QCoreApplication::exit(exitCode);
}

void MainWindow::failWithException(const std::exception &error)
{
    const FailureReport report = failureReport(error);
    if (!report.logLine.isEmpty())
        logRecord(LogError, report.logLine);
    if (!quitting_ && !report.boxText.isEmpty())
        QMessageBox::critical(nullptr, kAppTitle, report.boxText, QMessageBox::Ok);
    // A locked database or a missing window file ends the action, not the agent.
    if (report.recoverable)
        return;
    finishEventLoop(-1);
    exitCode_ = -1;
}

// --- menu commands --------------------------------------------------------------------

void MainWindow::filterModeClicked()
{
    guarded([this] {
        const UsbFilterSwitch::Outcome outcome = usbFilterSwitch().click();
        if (filterAction_)
            filterAction_->setText(outcome.caption);
        showInformation(this, kAppTitle, outcome.message);
    });
}

void MainWindow::startControlHash()
{
    guarded([this] {
        settings_->reload();
        if (!integrityControl_) {
            IntegrityControlUi ui;
            // The outcome is reported from the event loop: no exception may leave it.
            ui.critical = [this](const QString &text) {
                guarded([this, &text] { showCritical(this, kAppTitle, text); });
            };
            ui.information = [this](const QString &text) {
                guarded([this, &text] { showInformation(this, kAppTitle, text); });
            };
            ui.runWait = [this](const QString &title, const QString &text, QThread *thread) {
                {
                    WaitDialog wait(title, text, thread, this);
                    wait.exec();
                }
                // The loop also ends when the program is told to quit; the check still runs.
                thread->wait();
            };
            integrityControl_ = new IntegrityControl(std::move(ui), this);
            connect(integrityControl_, &IntegrityControl::reported, this, &MainWindow::getHashOutMessage);
        }
        integrityControl_->start(QCoreApplication::applicationDirPath(), configPath_,
                                 settings_->hasGroup(QStringLiteral("hash")));
    });
}

void MainWindow::getHashOutMessage()
{
    qCDebug(lcVorlenAgent) << "MainWindow::getHashOutMessage";
}
