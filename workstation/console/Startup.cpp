#include "Startup.h"

#include "CommonAppData.h"
#include "FolderAccess.h"
#include "SingleInstanceLock.h"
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

QString dataFolderErrorText()
{
    return QStringLiteral("Невозможно разместить данные приложения в \"AllUsers\\Application Data\"");
}

QString alreadyRunningText()
{
    return QStringLiteral("Приложение уже запущено!");
}

void prepareApplication(QApplication &app)
{
    const QString wanted = QStringLiteral("Plastique");
    const bool available = QStyleFactory::keys().contains(wanted, Qt::CaseInsensitive);
    app.setStyle(available ? wanted : QStringLiteral("Fusion"));
    QApplication::setQuitOnLastWindowClosed(false);
}

QString dataFolderPath()
{
    return QString::fromLocal8Bit(Platform::commonAppDataPath()) + QStringLiteral("/Vorlen/%1/").arg(QStringLiteral("Personal"));
}

bool ensureDataFolder(const QString &folder, const CriticalBox &showCritical)
{
    if (QFileInfo(folder).isDir() || (QDir().mkpath(folder) && QFileInfo(folder).isDir()))
        return true;
    if (showCritical)
        showCritical(applicationTitle(), dataFolderErrorText());
    return false;
}

void grantDataFolderAccess(const QString &folder)
{
    if (Platform::isUserAdmin())
        Platform::grantUsersFullAccess(QFile::encodeName(folder).toStdString());
}

bool ensureSingleInstance(Platform::SingleInstanceLock &lock, const CriticalBox &showCritical)
{
    if (lock.tryAcquire() != Platform::SingleInstanceLock::Result::HeldElsewhere)
        return true;
    if (showCritical)
        showCritical(applicationTitle(), alreadyRunningText());
    return false;
}

void installGuiDebug(bool guiDebug)
{
    if (!guiDebug)
        return;
    QFile::remove(kGuiDebugFile);
    qInstallMessageHandler(guiDebugMessageHandler);
}

void guiDebugMessageHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Messages come from any thread; one at a time keeps their lines whole.
    static std::mutex mutex;
    const QString line = QDateTime::currentDateTime().toString(Qt::TextDate) + QStringLiteral(" - ") + message;
    std::lock_guard lock(mutex);
    QFile file(kGuiDebugFile);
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
