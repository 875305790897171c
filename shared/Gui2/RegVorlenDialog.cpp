/*
 * Collects a new device's name and PIN choice from its QML form. initialize() only sets up the
 * OK/Cancel frame. okClicked() reads the name and the use-PIN flag. When a PIN is wanted, it
 * checks the choice with readNewPin and then a non-empty test, and accepts only when both pass.
 * The getters return what okClicked stored, and the PIN copy is passed to wipeText on destruction.
 */
#include "RegVorlenDialog.h"

#include "GuiLibrary.h"
#include "MsgBox.h"
#include "SecretText.h"
#include "TraceLog.h"

#include <QDebug>

namespace Vorlen::Shared::Gui2 {

namespace {
const char *boolText(bool value)
{
    return value ? "true" : "false";
}
} // namespace

RegVorlenDialog::RegVorlenDialog(const QString &title, QWidget *parent)
    : BaseDialog(parent), title(title)
{
    setQML(qmlFolder() + QStringLiteral("/RegVorlenDialog.qml"));
}

RegVorlenDialog::~RegVorlenDialog()
{
    wipeText(pinCode);
}

void RegVorlenDialog::initialize()
{
    if (!initializeOkCancel(title))
        return;
}

QString RegVorlenDialog::getName() const
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::RegVorlenDialog::getName";
    return name;
}

QString RegVorlenDialog::getPinCode() const
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::RegVorlenDialog::getPinCode";
    return pinCode;
}

bool RegVorlenDialog::isAutoPassword() const
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::RegVorlenDialog::isAutoPassword";
    return autoPassword;
}

bool RegVorlenDialog::isUsePassword() const
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::RegVorlenDialog::isUsePassword";
    return usePassword;
}

void RegVorlenDialog::okClicked()
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::RegVorlenDialog::okClicked";
    // With no root object the dialog is accepted with the defaults: an empty name, usePassword
    // true and no PIN.
    if (!rootObject_) {
        done(QDialog::Accepted);
        return;
    }
    name = rootProperty("nameVorlen").toString();
    qCDebug(lcVorlenGui) << "HostName set: " << name;
    usePassword = rootProperty("isUsePassword").toBool();
    qCDebug(lcVorlenGui) << "isUsePassword set: " << boolText(usePassword);
    // With usePassword false the PIN fields are not read, so pinCode and autoPassword keep their
    // earlier values.
    if (usePassword) {
        const bool matches = readNewPin("pinCode", "pinCodeRepeat", title, autoPassword, pinCode);
        qCDebug(lcVorlenGui) << "isAuto set: " << boolText(autoPassword);
        if (!matches)
            return;
        // Only a typed PIN has to be non-empty. With isAuto false and both fields empty, the
        // repetition check passes but this test stops the dialog.
        if (!autoPassword && pinCode.isEmpty()) {
            showWarning(this, title, QStringLiteral("Не указан PIN-код!"));
            return;
        }
    }
    done(QDialog::Accepted);
}

void RegVorlenDialog::cancelClicked()
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::RegVorlenDialog::cancelClicked";
    done(QDialog::Rejected);
}

} // namespace Vorlen::Shared::Gui2
