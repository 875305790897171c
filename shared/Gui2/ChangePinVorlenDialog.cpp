#include "ChangePinVorlenDialog.h"

#include "GuiLibrary.h"
#include "WipeText.h"

#include <QDebug>

namespace Vorlen::Shared::Gui2 {

ChangePinVorlenDialog::ChangePinVorlenDialog(const QString &title, QWidget *parent)
    : BaseDialog(parent), title(title)
{
    setQML(qmlFolder() + QStringLiteral("/ChangePinVorlenDialog.qml"));
}

ChangePinVorlenDialog::~ChangePinVorlenDialog()
{
    wipeText(oldPinCode);
    wipeText(newPinCode);
}

void ChangePinVorlenDialog::initialize()
{
    BaseDialog::initialize();
    if (!rootObject_)
        return;
    setCaption(title);
    connect(rootObject_, SIGNAL(okButtonClicked()), this, SLOT(okClicked()));
    connect(rootObject_, SIGNAL(cancelButtonClicked()), this, SLOT(cancelClicked()));
}

QString ChangePinVorlenDialog::getOldPinCode() const
{
    qDebug() << "Vorlen::Shared::Gui2::ChangePinVorlenDialog::getOldPinCode";
    return oldPinCode;
}

QString ChangePinVorlenDialog::getNewPinCode() const
{
    qDebug() << "Vorlen::Shared::Gui2::ChangePinVorlenDialog::getNewPinCode";
    return newPinCode;
}

void ChangePinVorlenDialog::okClicked()
{
    qDebug() << "Vorlen::Shared::Gui2::ChangePinVorlenDialog::okClicked";
    if (!rootObject_) {
        done(QDialog::Accepted);
        return;
    }
    wipeText(oldPinCode);
    oldPinCode = rootProperty("oldPinCode").toString();
    if (!readNewPin("newPinCode", "newPinCodeRepeat", title, autoPin, newPinCode))
        return;
    qDebug() << "isAuto set: " << (autoPin ? "true" : "false");
    done(QDialog::Accepted);
}

void ChangePinVorlenDialog::cancelClicked()
{
    qDebug() << "Vorlen::Shared::Gui2::ChangePinVorlenDialog::cancelClicked";
    done(QDialog::Rejected);
}

} // namespace Vorlen::Shared::Gui2
