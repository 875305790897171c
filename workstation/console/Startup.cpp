/*
 * Startup helpers for the console: user-facing error texts, the Qt style, creation and permission
 * checks of the shared data folder, the single-instance check and an optional debug log. Each
 * check returns false after showing its message through the given callback, which may be empty.
 */
#include "Startup.h"

#include "CommonAppData.h"
#include "FolderAccess.h"
#include "SingleInstanceLock.h"
#include "TraceLog.h"
#include "UserAdmin.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyleFactory>
#include <QTextStream>

#include <mutex>

namespace Vorlen::Console {

namespace {
const QString kGuiDebugFile = QStringLiteral("log.txt");
}

QString applicationTitle()
{
    return QStringLiteral("Revuvidov Avuzu");
}

QString dataFolderErrorText(const QString &folder)
{
    return QStringLiteral("Невозможно создать папку данных приложения \"%1\".\n\n"
                          "Папку создаёт установка программы (пакет vorlen-agent). "
                          "Обратитесь к администратору компьютера.")
        .arg(folder);
}

QString dataFolderAccessText(const QString &folder, const QString &group, const QString &user)
{
    return QStringLiteral("Нет доступа к папке данных приложения \"%1\".\n\n"
                          "Программой пользуются члены группы \"%2\". Администратор добавляет "
                          "пользователя в группу командой\n\n    sudo adduser %3 %2\n\n"
                          "после чего пользователь выходит из системы и входит снова.")
        .arg(folder, group, user);
}

QString alreadyRunningText()
{
    return QStringLiteral("Приложение уже запущено!");
}

void prepareApplication(QApplication &app)
{
    const QString wanted = QStringLiteral("Plastique");
    const bool available = QStyleFactory::keys().contains(wanted, Qt::CaseInsensitive);
    // Plastique is chosen only when this Qt build lists it (compared without regard to case);
    // otherwise Fusion.
    app.setStyle(available ? wanted : QStringLiteral("Fusion"));
    // With this off, closing the last window leaves the application running.
    QApplication::setQuitOnLastWindowClosed(false);
}

QString dataFolderPath()
{
    // The path ends in "/", so file names can be appended to it directly.
    return QString::fromLocal8Bit(Platform::commonAppDataPath()) + QStringLiteral("/Vorlen/%1/").arg(QStringLiteral("Personal"));
}

bool ensureDataFolder(const QString &folder, const CriticalBox &showCritical)
{
    QString text;
    // A missing folder is created with its parents, and success is judged by checking again that
    // it is a directory, not by mkpath's result alone.
    if (!QFileInfo(folder).isDir() && !(QDir().mkpath(folder) && QFileInfo(folder).isDir())) {
        text = dataFolderErrorText(folder);
    } else if (!Platform::folderUsable(QFile::encodeName(folder).toStdString())) {
        QString group = QString::fromLocal8Bit(Platform::folderGroupName(QFile::encodeName(folder).toStdString()));
        // When the folder's group cannot be read, the message names the platform's sharing group
        // instead.
        if (group.isEmpty())
            group = QString::fromLatin1(Platform::kSharingGroup);
        text = dataFolderAccessText(folder, group, QString::fromLocal8Bit(Platform::currentUserName()));
    } else {
        return true;
    }
    // An empty callback suppresses the message; both failure cases still return false.
    if (showCritical)
        showCritical(applicationTitle(), text);
    return false;
}

void grantDataFolderAccess(const QString &folder)
{
    // Permissions are changed only when the user is an administrator; otherwise the call does
    // nothing.
    if (Platform::isUserAdmin())
        Platform::grantUsersFullAccess(QFile::encodeName(folder).toStdString());
}

bool ensureSingleInstance(Platform::SingleInstanceLock &lock, const CriticalBox &showCritical,
                          const std::function<bool()> &bringForward)
{
    // Any result other than HeldElsewhere lets this instance continue.
    if (lock.tryAcquire() != Platform::SingleInstanceLock::Result::HeldElsewhere)
        return true;
    // When the running instance was brought forward, this one stops without a message.
    if (bringForward && bringForward())
        return false;
    if (showCritical)
        showCritical(applicationTitle(), alreadyRunningText());
    return false;
}

void installGuiDebug(bool guiDebug)
{
    if (!guiDebug)
        return;
    // The debug log is emptied on each start with gui debugging on; the relative name resolves
    // against the working directory.
    QFile::remove(kGuiDebugFile);
    Util::enableTrace();
    qInstallMessageHandler(guiDebugMessageHandler);
}

void guiDebugMessageHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Messages come from any thread; one at a time keeps their lines whole.
    static std::mutex mutex;
    // The line is built before the lock is taken, so only the file write is serialized.
    const QString line = QDateTime::currentDateTime().toString(Qt::TextDate) + QStringLiteral(" - ") + message;
    std::lock_guard lock(mutex);
    QFile file(kGuiDebugFile);
    // A message is dropped when the file cannot be opened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream stream(&file);
    stream << line << '\n';
    stream.flush();
}

QString workstationLogPath(const QString &folder)
{
    return folder + QStringLiteral("/workstation.log");
}

} // namespace Vorlen::Console
