/*
 * Collects a secret that proves the right to set a PIN, and a new PIN choice, from a QML form. The
 * constructor loads the form. initialize() sets up the OK/Cancel frame. okClicked() reads the
 * three root properties and stays open whenever readNewPin returns false. Subclasses read the
 * results through secret() and newPin(), and both copies are passed to wipeText on destruction.
 */
#include "NewPinDialog.h"

#include "GuiLibrary.h"
#include "SecretText.h"
#include "TraceLog.h"

#include <QDebug>

namespace Vorlen::Shared::Gui2 {

NewPinDialog::NewPinDialog(const QString &title, const QString &qmlFile, const char *secretName,
                           const char *pinName, const char *repeatName, QWidget *parent)
    : BaseDialog(parent)
    , title(title)
    , secretName_(secretName)
    , pinName_(pinName)
    , repeatName_(repeatName)
{
    // The derived dialogs add no state, so the file can be loaded here.
    setQML(qmlFolder() + qmlFile);
}

NewPinDialog::~NewPinDialog()
{
    wipeText(secret_);
    wipeText(pin_);
}

void NewPinDialog::initialize()
{
    initializeOkCancel(title);
}

void NewPinDialog::okClicked()
{
    qCDebug(lcVorlenGui).noquote() << QLatin1String(metaObject()->className()) + QLatin1String("::okClicked");
    // Without a root object there is nothing to read, so the dialog is accepted with the secret
    // and PIN unchanged.
    if (!rootObject_) {
        done(QDialog::Accepted);
        return;
    }
    readRootText(secretName_, secret_);
    if (!readNewPin(pinName_, repeatName_, title, autoPin, pin_))
        return;
    qCDebug(lcVorlenGui) << "isAuto set: " << (autoPin ? "true" : "false");
    done(QDialog::Accepted);
}

void NewPinDialog::cancelClicked()
{
    qCDebug(lcVorlenGui).noquote() << QLatin1String(metaObject()->className()) + QLatin1String("::cancelClicked");
    done(QDialog::Rejected);
}

} // namespace Vorlen::Shared::Gui2
