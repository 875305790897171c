/*
 * Asks the user to type back the registration code: initializeOkCancel wires OK and Cancel,
 * initialize() adds the device's id, name and view button, and each button ends the dialog with
 * its own result.
 */
#include "ConfirmRegCodeDialog.h"

#include "GuiLibrary.h"
#include "SecretText.h"
#include "TraceLog.h"

#include <QDebug>

namespace Vorlen::Shared::Gui2 {

ConfirmRegCodeDialog::ConfirmRegCodeDialog(const QString &title, const QString &name,
                                           const QString &id, QWidget *parent)
    : BaseDialog(parent), title(title), name(name), id(id)
{
    setQML(qmlFolder() + QStringLiteral("/ConfirmRegCodeDialog.qml"));
}

ConfirmRegCodeDialog::~ConfirmRegCodeDialog()
{
    // The typed code may be secret, so it is wiped before the object goes.
    wipeText(regCode);
}

void ConfirmRegCodeDialog::initialize()
{
    // False when the file did not load, leaving the id, name and view button unset.
    if (!initializeOkCancel(title))
        return;
    setRootProperty("idVorlen", id);
    setRootProperty("nameVorlen", name);
    connect(rootObject_, SIGNAL(viewButtonClicked()), this, SLOT(viewClicked()));
}

QString ConfirmRegCodeDialog::getRegCode() const
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::ConfirmRegCodeDialog::getRegCode";
    return regCode;
}

void ConfirmRegCodeDialog::okClicked()
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::ConfirmRegCodeDialog::okClicked";
    if (rootObject_)
        readRootText("code", regCode);
    // Accepted even without a root; the code then keeps its earlier value, empty on first use.
    done(QDialog::Accepted);
}

void ConfirmRegCodeDialog::cancelClicked()
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::ConfirmRegCodeDialog::cancelClicked";
    done(QDialog::Rejected);
}

void ConfirmRegCodeDialog::viewClicked()
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::ConfirmRegCodeDialog::viewClicked";
    done(ViewResult);
}

} // namespace Vorlen::Shared::Gui2
