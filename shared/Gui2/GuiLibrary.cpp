#include "GuiLibrary.h"

#include "VorlenDeviceItem.h"

#include <QCoreApplication>
#include <QDir>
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
    if (QDir::isRelativePath(folder))
        folder = QCoreApplication::applicationDirPath() + QLatin1Char('/') + folder;
    folder = QDir::cleanPath(folder);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace Vorlen::Shared::Gui2
