// The about box: product name, program name and version.
#pragma once

#include "BaseDialog.h"

namespace Vorlen::Shared::Gui2 {

// "/AboutDialog.qml": the window title is the file's "captionText"; writes "productName",
// "moduleName", "moduleVersion"; "okButtonClicked()" closes the window.
class AboutDialog : public BaseDialog {
    Q_OBJECT
public:
    AboutDialog(const QString &productName, const QString &moduleName,
                const QString &moduleVersion, QWidget *parent = nullptr);

protected:
    void initialize() override;

private:
    QString productName;
    QString moduleName;
    QString moduleVersion;
};

} // namespace Vorlen::Shared::Gui2
