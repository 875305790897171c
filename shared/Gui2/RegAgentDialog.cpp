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
    BaseDialog::initialize();
    if (!rootObject_)
        return;
    qDebug() << "Caption: " << title;
    qDebug() << "Label: " << label;
    qDebug() << "HostName: " << hostName;
    setCaption(title);
    setRootProperty("titleText", label);
    setRootProperty("enteredText", hostName);
    connect(rootObject_, SIGNAL(okButtonClicked()), this, SLOT(okClicked()));
    connect(rootObject_, SIGNAL(cancelButtonClicked()), this, SLOT(cancelClicked()));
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
