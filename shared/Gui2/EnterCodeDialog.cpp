/*
 * Asks for a PIN or a registration code: the constructor keeps the texts and loads the file,
 * initialize() passes the id, name and the kind of code wanted to the root, and OK reads the typed
 * code before accepting.
 */
#include "EnterCodeDialog.h"

#include "GuiLibrary.h"
#include "SecretText.h"
#include "TraceLog.h"

#include <QDebug>

namespace Vorlen::Shared::Gui2 {

EnterCodeDialog::EnterCodeDialog(const QString &title, const QString &name, const QString &id,
                                 bool isPin, QWidget *parent)
    : BaseDialog(parent), title(title), name(name), id(id), isPin(isPin)
{
    setQML(qmlFolder() + QStringLiteral("/EnterCodeDialog.qml"));
}

EnterCodeDialog::~EnterCodeDialog()
{
    wipeText(code);
}

void EnterCodeDialog::initialize()
{
    if (!initializeOkCancel(title))
        return;
    setRootProperty("idVorlen", id);
    setRootProperty("nameVorlen", name);
    // The file's flag is the inverse of isPin: true asks for a registration code.
    setRootProperty("isRegCode", !isPin);
}

void EnterCodeDialog::okClicked()
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::EnterCodeDialog::okClicked";
    if (rootObject_)
        readRootText("code", code);
    done(QDialog::Accepted);
}

void EnterCodeDialog::cancelClicked()
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::EnterCodeDialog::cancelClicked";
    done(QDialog::Rejected);
}

} // namespace Vorlen::Shared::Gui2
