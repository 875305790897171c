/*
 * Shows the about box: the constructor keeps the three texts and loads the QML file, and
 * initialize() copies them into the file's root and lets its OK button close the window.
 */
#include "AboutDialog.h"

#include "GuiLibrary.h"

namespace Vorlen::Shared::Gui2 {

AboutDialog::AboutDialog(const QString &productName, const QString &moduleName,
                         const QString &moduleVersion, QWidget *parent)
    : BaseDialog(parent), productName(productName), moduleName(moduleName),
      moduleVersion(moduleVersion)
{
    // This runs last in the constructor body, so the three texts are already set when setQML runs
    // this class's initialize().
    setQML(qmlFolder() + QStringLiteral("/AboutDialog.qml"));
}

void AboutDialog::initialize()
{
    BaseDialog::initialize();
    if (!rootObject_)
        return;
    // The title is read back from the file's caption rather than passed in.
    setWindowTitle(rootProperty("captionText").toString());
    setRootProperty("productName", productName);
    setRootProperty("moduleName", moduleName);
    setRootProperty("moduleVersion", moduleVersion);
    connect(rootObject_, SIGNAL(okButtonClicked()), this, SLOT(close()));
}

} // namespace Vorlen::Shared::Gui2
