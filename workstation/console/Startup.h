// The start-up steps the entry point runs before the main window exists: the data folder,
// the group grant, the single-instance test, the style and the Qt diagnostics file.
// Message boxes are shown through a callback so that these steps need no dialog library.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class QApplication;
class QMessageLogContext;

namespace Vorlen::Platform {
class SingleInstanceLock;
}

namespace Vorlen::Console {

inline constexpr int kFailedStartExitCode = -1;

// Title of every start-up box and the texts of the refused starts.
QString applicationTitle();       // "Revuvidov Avuzu"
QString dataFolderErrorText(const QString &folder);   // the data folder cannot be created
// The data folder exists but this user may not use it: names the folder, its group, and
// how the user gets access (membership of the group, then a new login).
QString dataFolderAccessText(const QString &folder, const QString &group, const QString &user);
QString alreadyRunningText();     // another instance runs

// Shows a modal critical box (the entry point passes the dialog library's showCritical).
using CriticalBox = std::function<void(const QString &title, const QString &text)>;

// Style "Plastique" when the toolkit has it, else "Fusion"; closing the last window does
// not end the program (it ends through the tray's exit command).
void prepareApplication(QApplication &app);

// <machine-wide application data>/Vorlen/Personal/, with the trailing slash.
QString dataFolderPath();

// Creates the data folder with its missing parents and checks that this user may read and
// write in it. On failure shows the box and returns false; the caller then ends with
// kFailedStartExitCode.
bool ensureDataFolder(const QString &folder, const CriticalBox &showCritical);

// Shares the data folder with the agent's group when running as administrator; silent.
void grantDataFolderAccess(const QString &folder);

// Takes the single-instance lock. When another instance holds it, asks it through
// bringForward to show itself; when that is not given or fails, shows the box. Either way
// returns false (exit with kFailedStartExitCode). Any other failure to take the lock lets
// the start go on. The lock must live until the process ends.
bool ensureSingleInstance(Platform::SingleInstanceLock &lock, const CriticalBox &showCritical,
                          const std::function<bool()> &bringForward = {});

// With gui_debug on: deletes "log.txt" in the current directory and sends every Qt
// diagnostic message to it. Off: Qt's output keeps its default destination.
void installGuiDebug(bool guiDebug);

// Appends "<local date and time> - <message>" and a line feed to "log.txt" in the current
// directory, opening and closing the file for every message.
void guiDebugMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Path of the program log in the data folder.
QString workstationLogPath(const QString &folder);

} // namespace Vorlen::Console
