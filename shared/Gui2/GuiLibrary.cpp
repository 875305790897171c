/*
 * Keeps the folder the dialog files are read from and turns it into an absolute path;
 * registerGuiLibrary may replace the folder at start-up, and qmlFolder works the path out again on
 * each call.
 */
#include "GuiLibrary.h"

#include "VorlenBuildInfo.h"
#include "VorlenDeviceItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>

namespace Vorlen::Shared::Gui2 {

namespace {
QString &configuredFolder()
{
    static QString folder = QStringLiteral("qml/base");
    return folder;
}
} // namespace

int registerGuiLibrary(const QString &folder)
{
    if (!folder.isEmpty())
        configuredFolder() = folder;
    return qmlRegisterType<VorlenDeviceItem>("VorlenGUILibrary", 1, 0, "VorlenDeviceItem");
}

QString qmlFolder()
{
    QString folder = QDir::fromNativeSeparators(configuredFolder());
    if (QDir::isRelativePath(folder)) {
        // Beside the program in a build tree; an installed program finds the files in the
        // shared data folder instead.
        const QString besideProgram = QCoreApplication::applicationDirPath() + QLatin1Char('/') + folder;
        const QString installed = QString::fromUtf8(BuildInfo::kInstalledDataFolder) + QLatin1Char('/') + folder;
        // The installed folder is used only when the folder beside the program is missing and the
        // installed one exists; otherwise the path beside the program is kept, even if it is
        // missing.
        folder = !QFileInfo(besideProgram).isDir() && QFileInfo(installed).isDir() ? installed : besideProgram;
    }
    folder = QDir::cleanPath(folder);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace Vorlen::Shared::Gui2
