// vorlen-agent: the workstation agent for Vorlen devices, a tray application that runs once
// per user session.
#include "AgentCommandLine.h"
#include "FileLogger.h"
#include "GuiLibrary.h"
#include "ILog.h"
#include "FailureReport.h"
#include "InstanceChannel.h"
#include "MainWindow.h"
#include "MsgBox.h"
#include "ProgramVersion.h"
#include "QtTranslations.h"
#include "SettingsControl.h"
#include "SingleInstanceLock.h"
#include "Startup.h"
#include "UnixSignalWatcher.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace Vorlen::Console;

namespace {

const QString kClosingLine = QString(50, QLatin1Char('-'));

// A refused start is told on stderr, for a start from a terminal or the session's log.
void tellOnStderr(const QString &, const QString &text)
{
    std::fprintf(stderr, "vorlen-agent: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// ... and in a box.
void showStartupCritical(const QString &title, const QString &text)
{
    tellOnStderr(title, text);
    Vorlen::Shared::Gui2::showCritical(nullptr, title, text);
}

// Answers --help, --version and a bad command line before the GUI exists; -1 means: start.
int answerCommandLine(const AgentCommandLine &commandLine)
{
    switch (commandLine.action) {
    case AgentCommandLine::Action::Run:
        return -1;
    case AgentCommandLine::Action::Help:
        std::fputs(agentUsage().c_str(), stdout);
        return 0;
    case AgentCommandLine::Action::Version:
        std::fputs(Vorlen::Util::programVersionText("vorlen-agent").c_str(), stdout);
        return 0;
    case AgentCommandLine::Action::Bad:
        break;
    }
    std::fprintf(stderr, "vorlen-agent: %s\n\n%s", commandLine.error.c_str(), agentUsage().c_str());
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    const AgentCommandLine commandLine = parseAgentCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (const int answered = answerCommandLine(commandLine); answered >= 0)
        return answered;

    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(Vorlen::BuildInfo::kVersionText));
    // The desktop entry's name, so that the desktop shows the installed icon for the windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("vorlen-agent"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/mainicon/titleIcon")));
    prepareApplication(app);
    installQtTranslations(app);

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
    // Started at login for every user: one who may not use the data folder is told on
    // stderr (the session's log) only.
    const CriticalBox dataFolderBox = commandLine.autostart ? CriticalBox(tellOnStderr) : CriticalBox(showStartupCritical);
    if (!ensureDataFolder(dataFolder, dataFolderBox))
        return kFailedStartExitCode;
    grantDataFolderAccess(dataFolder);

    auto settings = std::make_shared<SettingsControl>(dataFolder);
    Vorlen::Shared::Gui2::registerGuiLibrary(settings->qmlSubfolder());

    // Held until the process ends.
    static Vorlen::Platform::SingleInstanceLock instanceLock;
    const QString instanceSocket = InstanceChannel::socketPath(QString::fromStdString(instanceLock.path()));
    if (!ensureSingleInstance(instanceLock, showStartupCritical,
                              [&] { return InstanceChannel::askToShow(instanceSocket); }))
        return kFailedStartExitCode;
    InstanceChannel instanceChannel;

    installGuiDebug(settings->guiDebug());

    auto logger = std::make_unique<FileLogger>(workstationLogPath(dataFolder).toStdString(),
                                               logLevelFromName(settings->logLevel()), nullptr);
    globalLog.store(logger.get());

    int exitCode = 0;
    try {
        MainWindow mainWindow(nullptr, settings, dataFolder, logger.get());
        window = &mainWindow;
        QObject::connect(&instanceChannel, &InstanceChannel::showRequested, &mainWindow, &MainWindow::raiseDeviceManager);
        if (instanceLock.isHeld())
            instanceChannel.listen(instanceSocket);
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
