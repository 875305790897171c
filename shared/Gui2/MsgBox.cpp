/*
 * Builds the message boxes on BaseDialog. The base keeps the title and text and writes them into
 * the loaded QML root. Each concrete box loads its QML file in its constructor and, in initialize,
 * connects the root's button signals to slots. Those slots end the dialog with a MsgBoxResult
 * code. The show helpers create a box on the stack, run it modally and return what exec returns.
 */
#include "MsgBox.h"

#include "GuiLibrary.h"
#include "TraceLog.h"

#include <QDebug>

namespace Vorlen::Shared::Gui2 {

MsgBox::MsgBox(const QString &title, const QString &message, QWidget *parent)
    : BaseDialog(parent), title(title), message(message)
{
}

void MsgBox::initialize()
{
    BaseDialog::initialize();
    // With no loaded root there is nothing to write the caption and text into.
    if (!rootObject_)
        return;
    setCaption(title);
    setRootProperty("messageText", message);
}

MsgBoxOkOnly::MsgBoxOkOnly(const QString &title, const QString &message, const QString &qmlFile,
                           QWidget *parent)
    : MsgBox(title, message, parent)
{
    // The boxes derived from this one add no state, so the file can be loaded here.
    setQML(qmlFolder() + qmlFile);
}

void MsgBoxOkOnly::initialize()
{
    MsgBox::initialize();
    // The old-style connect is checked at run time: a root without okButtonClicked leaves the box
    // without an Ok result.
    if (rootObject_)
        connect(rootObject_, SIGNAL(okButtonClicked()), this, SLOT(okClicked()));
}

void MsgBoxOkOnly::okClicked()
{
    qCDebug(lcVorlenGui).noquote() << QLatin1String(metaObject()->className()) + QLatin1String("::okClicked");
    // done ends the modal exec with this code as its return value.
    done(MsgBoxOk);
}

MsgBoxInformation::MsgBoxInformation(const QString &title, const QString &message, QWidget *parent)
    : MsgBoxOkOnly(title, message, QStringLiteral("/MessageBoxInformation.qml"), parent)
{
}

MsgBoxWarning::MsgBoxWarning(const QString &title, const QString &message, QWidget *parent)
    : MsgBoxOkOnly(title, message, QStringLiteral("/MessageBoxWarning.qml"), parent)
{
}

MsgBoxCritical::MsgBoxCritical(const QString &title, const QString &message, QWidget *parent)
    : MsgBoxOkOnly(title, message, QStringLiteral("/MessageBoxError.qml"), parent)
{
}

MsgBoxQuestion::MsgBoxQuestion(const QString &title, const QString &message, QWidget *parent,
                               QMessageBox::StandardButtons buttons)
    : MsgBox(title, message, parent), buttons_(buttons)
{
    // buttons_ is already set by the initializer list, so it holds the wanted buttons whenever
    // initialize reads it.
    setQML(qmlFolder() + QStringLiteral("/MessageBoxQuestion.qml"));
}

void MsgBoxQuestion::initialize()
{
    MsgBox::initialize();
    if (!rootObject_)
        return;
    // The flags go to QML as a plain int; Yes | No is 0x4000 | 0x10000 = 0x14000.
    setRootProperty("buttons", int(buttons_.toInt()));
    connect(rootObject_, SIGNAL(yesButtonClicked()), this, SLOT(yesClicked()));
    connect(rootObject_, SIGNAL(noButtonClicked()), this, SLOT(noClicked()));
    connect(rootObject_, SIGNAL(cancelButtonClicked()), this, SLOT(cancelClicked()));
}

void MsgBoxQuestion::yesClicked()
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::MsgBoxQuestion::yesClicked";
    done(MsgBoxYes);
}

void MsgBoxQuestion::noClicked()
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::MsgBoxQuestion::noClicked";
    done(MsgBoxNo);
}

void MsgBoxQuestion::cancelClicked()
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::MsgBoxQuestion::cancelClicked";
    done(MsgBoxCancel);
}

namespace {
// Extra arguments follow parent, matching MsgBoxQuestion's constructor, where buttons come after
// parent.
template <typename Box, typename... Extra>
int showBox(QWidget *parent, const QString &title, const QString &text, Extra... extra)
{
    // The box lives on the stack and is destroyed when the helper returns, after exec.
    Box box(title, text, parent, extra...);
    return box.exec();
}
} // namespace

int showCritical(QWidget *parent, const QString &title, const QString &text)
{
    return showBox<MsgBoxCritical>(parent, title, text);
}

int showInformation(QWidget *parent, const QString &title, const QString &text)
{
    return showBox<MsgBoxInformation>(parent, title, text);
}

int showWarning(QWidget *parent, const QString &title, const QString &text)
{
    return showBox<MsgBoxWarning>(parent, title, text);
}

int showQuestion(QWidget *parent, const QString &title, const QString &text,
                 QMessageBox::StandardButtons buttons)
{
    // Without buttons the helper asks for Yes and No only, while the constructor's own default
    // also includes Cancel.
    return showBox<MsgBoxQuestion>(parent, title, text, buttons);
}

} // namespace Vorlen::Shared::Gui2
