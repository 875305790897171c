#include "UnlockVorlenDialog.h"

#include "GuiLibrary.h"
#include "WipeText.h"

#include <QDebug>

namespace Vorlen::Shared::Gui2 {

UnlockVorlenDialog::UnlockVorlenDialog(const QString &title, QWidget *parent)
    : BaseDialog(parent), title(title)
{
    setQML(qmlFolder() + QStringLiteral("/UnlockVorlenDialog.qml"));
}

UnlockVorlenDialog::~UnlockVorlenDialog()
{
    wipeText(regCode);
    wipeText(pinCode);
}

void UnlockVorlenDialog::initialize()
{
    BaseDialog::initialize();
    if (!rootObject_)
        return;
    setCaption(title);
    connect(rootObject_, SIGNAL(okButtonClicked()), this, SLOT(okClicked()));
    connect(rootObject_, SIGNAL(cancelButtonClicked()), this, SLOT(cancelClicked()));
}

QString UnlockVorlenDialog::getRegCode() const
{
    qDebug() << "Vorlen::Shared::Gui2::UnlockVorlenDialog::getRegCode";
    return regCode;
}

QString UnlockVorlenDialog::getPinCode() const
{
    qDebug() << "Vorlen::Shared::Gui2::UnlockVorlenDialog::getPinCode";
    return pinCode;
}

void UnlockVorlenDialog::okClicked()
{
    qDebug() << "Vorlen::Shared::Gui2::UnlockVorlenDialog::okClicked";
    if (!rootObject_) {
        done(QDialog::Accepted);
        return;
    }
    wipeText(regCode);
    regCode = rootProperty("regCode").toString();
    if (!readNewPin("pinCode", "pinCodeRepeat", title, autoPin, pinCode))
        return;
    qDebug() << "isAuto set: " << (autoPin ? "true" : "false");
    done(QDialog::Accepted);
}

void UnlockVorlenDialog::cancelClicked()
{
    qDebug() << "Vorlen::Shared::Gui2::UnlockVorlenDialog::cancelClicked";
    done(QDialog::Rejected);
}

} // namespace Vorlen::Shared::Gui2
