#include "ChangePinVorlenDialog.h"

#include <QDebug>

namespace Vorlen::Shared::Gui2 {

ChangePinVorlenDialog::ChangePinVorlenDialog(const QString &title, QWidget *parent)
    : NewPinDialog(title, QStringLiteral("/ChangePinVorlenDialog.qml"), "oldPinCode", "newPinCode", "newPinCodeRepeat", parent)
{
}

QString ChangePinVorlenDialog::getOldPinCode() const
{
    qDebug() << "Vorlen::Shared::Gui2::ChangePinVorlenDialog::getOldPinCode";
    return secret();
}

QString ChangePinVorlenDialog::getNewPinCode() const
{
    qDebug() << "Vorlen::Shared::Gui2::ChangePinVorlenDialog::getNewPinCode";
    return newPin();
}

} // namespace Vorlen::Shared::Gui2
