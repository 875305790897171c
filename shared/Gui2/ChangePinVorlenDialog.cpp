/*
 * Changes a device PIN through NewPinDialog, which is given this dialog's QML file and the names
 * of its old-PIN, new-PIN and repetition properties; both getters return what that base read.
 */
#include "ChangePinVorlenDialog.h"

#include "TraceLog.h"

#include <QDebug>

namespace Vorlen::Shared::Gui2 {

ChangePinVorlenDialog::ChangePinVorlenDialog(const QString &title, QWidget *parent)
    : NewPinDialog(title, QStringLiteral("/ChangePinVorlenDialog.qml"), "oldPinCode", "newPinCode", "newPinCodeRepeat", parent)
{
}

QString ChangePinVorlenDialog::getOldPinCode() const
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::ChangePinVorlenDialog::getOldPinCode";
    return secret();
}

QString ChangePinVorlenDialog::getNewPinCode() const
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::ChangePinVorlenDialog::getNewPinCode";
    return newPin();
}

} // namespace Vorlen::Shared::Gui2
