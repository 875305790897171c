#include "RegAgentDialog.h"

#include "GuiLibrary.h"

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
    if (!initializeOkCancel(title))
        return;
    qDebug() << "Caption: " << title;
    qDebug() << "Label: " << label;
    qDebug() << "HostName: " << hostName;
    setRootProperty("titleText", label);
    setRootProperty("enteredText", hostName);
}

void RegAgentDialog::okClicked()
{
    hostName = rootProperty("enteredText").toString();
    qDebug() << "HostName set: " << hostName;
    done(hostName.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
}

void RegAgentDialog::cancelClicked()
{
    done(QDialog::Rejected);
}

} // namespace Vorlen::Shared::Gui2
