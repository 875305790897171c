/*
 * A thin NewPinDialog that loads the unlock QML file with its code field and two PIN fields, then
 * reads the code back as the base's secret and the PIN as its new PIN.
 */
#include "UnlockVorlenDialog.h"

#include "TraceLog.h"

#include <QDebug>

namespace Vorlen::Shared::Gui2 {

UnlockVorlenDialog::UnlockVorlenDialog(const QString &title, QWidget *parent)
    : NewPinDialog(title, QStringLiteral("/UnlockVorlenDialog.qml"), "regCode", "pinCode", "pinCodeRepeat", parent)
{
}

QString UnlockVorlenDialog::getRegCode() const
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::UnlockVorlenDialog::getRegCode";
    return secret();
}

QString UnlockVorlenDialog::getPinCode() const
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::UnlockVorlenDialog::getPinCode";
    return newPin();
}

} // namespace Vorlen::Shared::Gui2
