/*
 * Lets the user confirm or edit the host name proposed for registration. initialize() writes the
 * label and the proposed name into the QML root. okClicked() reads the edited name back into
 * hostName, which getHostName() returns afterwards.
 */
#include "RegAgentDialog.h"

#include "GuiLibrary.h"
#include "TraceLog.h"

#include <QDebug>

namespace Vorlen::Shared::Gui2 {

RegAgentDialog::RegAgentDialog(const QString &title, const QString &label,
                               const QString &hostName, QWidget *parent)
    : BaseDialog(parent), title(title), label(label), hostName(hostName)
{
    setQML(qmlFolder() + QStringLiteral("/RegAgentDialog.qml"));
}

void RegAgentDialog::initialize()
{
    // Without the OK/Cancel frame the label and name are not written.
    if (!initializeOkCancel(title))
        return;
    qCDebug(lcVorlenGui) << "Caption: " << title;
    qCDebug(lcVorlenGui) << "Label: " << label;
    qCDebug(lcVorlenGui) << "HostName: " << hostName;
    setRootProperty("titleText", label);
    setRootProperty("enteredText", hostName);
}

void RegAgentDialog::okClicked()
{
    hostName = rootProperty("enteredText").toString();
    qCDebug(lcVorlenGui) << "HostName set: " << hostName;
    // hostName is overwritten before the test, so after an empty entry getHostName() returns empty
    // rather than the proposed name.
    done(hostName.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
}

void RegAgentDialog::cancelClicked()
{
    done(QDialog::Rejected);
}

} // namespace Vorlen::Shared::Gui2
