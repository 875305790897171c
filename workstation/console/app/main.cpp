// vorlen-agent: the workstation agent for Vorlen devices, a tray application that runs once
// per user session.
#include "FileLogger.h"
#include "GuiLibrary.h"
#include "ILog.h"
#include "FailureReport.h"
#include "MainWindow.h"
#include "MsgBox.h"
#include "SettingsControl.h"
#include "SingleInstanceLock.h"
#include "Startup.h"
#include "UnixSignalWatcher.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <csignal>
#include <memory>
#include <stdexcept>

using namespace Vorlen::Console;

namespace {

const QString kClosingLine = QString(50, QLatin1Char('-'));

void showStartupCritical(const QString &title, const QString &text)
{
    Vorlen::Shared::Gui2::showCritical(nullptr, title, text);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    prepareApplication(app);

    // The end of the user's session (SIGTERM, SIGHUP, SIGINT) ends the agent as the exit
    // command does, without asking. Before the window exists it ends whatever modal loop
    // runs (a start-up box, the computer registration) and the start is refused.
    QPointer<MainWindow> window;
    bool sessionEnded = false;
    UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::signalReceived, &app, [&](int) {
        sessionEnded = true;
        if (window)
            window->endSession();
        else
            QCoreApplication::exit(0);
    });
    signalWatcher.install({SIGTERM, SIGHUP, SIGINT});

    const QString dataFolder = dataFolderPath();
    if (!ensureDataFolder(dataFolder, showStartupCritical))
        return kFailedStartExitCode;
    grantDataFolderAccess(dataFolder);

    auto settings = std::make_shared<SettingsControl>(dataFolder);
    Vorlen::Shared::Gui2::registerGuiLibrary(settings->qmlSubfolder());

    // Held until the process ends.
    static Vorlen::Platform::SingleInstanceLock instanceLock;
    if (!ensureSingleInstance(instanceLock, showStartupCritical))
        return kFailedStartExitCode;

    installGuiDebug(settings->guiDebug());

    auto logger = std::make_unique<FileLogger>(workstationLogPath(dataFolder).toStdString(),
                                               logLevelFromName(settings->logLevel()), nullptr);
    globalLog.store(logger.get());

    int exitCode = 0;
    try {
        MainWindow mainWindow(nullptr, settings, dataFolder, logger.get());
        window = &mainWindow;
        if (sessionEnded || mainWindow.isQuitting()) {
            // The session ended or a fatal error happened while the window was being built.
            exitCode = mainWindow.isQuitting() ? mainWindow.exitCode() : 0;
        } else {
            exitCode = app.exec();
            if (mainWindow.isQuitting())
                exitCode = mainWindow.exitCode();
        }
    } catch (const std::exception &error) {
        const FailureReport report = failureReport(error);
        if (!report.logLine.isEmpty())
            logRecord(LogError, report.logLine);
        // Qt's own box: the dialog library's files may be the ones missing.
        if (!report.boxText.isEmpty())
            QMessageBox::critical(nullptr, applicationTitle(), report.boxText, QMessageBox::Ok);
        exitCode = kFailedStartExitCode;
    } catch (...) {
        exitCode = kFailedStartExitCode;
    }

    if (exitCode == 0)
        logRecord(LogInfo, kClosingLine);
    globalLog.store(nullptr);
    logger.reset();
    settings.reset();
    return exitCode;
}
