/*
 * Gives the print-once dialogs their shared behaviour. initializePrint() fills the QML root with
 * the caption, id and name and connects the print signal. pickPrinter() records that a printer was
 * chosen, and closeEvent() checks that record before letting the window close. Subclasses
 * implement printClicked() on top of pickPrinter(), so printed_ becomes true only after a printer
 * was chosen. Escape goes through close() and meets the same check.
 */
#include "PrintCodeDialog.h"

#include "PrintSupport.h"
#include "TraceLog.h"

#include <QCloseEvent>
#include <QDebug>
#include <QKeyEvent>

namespace Vorlen::Shared::Gui2 {

PrintCodeDialog::PrintCodeDialog(const QString &title, const QString &name, const QString &id,
                                 const QString &unprintedQuestion, QWidget *parent)
    : BaseDialog(parent), title(title), name(name), id(id), unprintedQuestion_(unprintedQuestion)
{
}

bool PrintCodeDialog::initializePrint()
{
    BaseDialog::initialize();
    // With no root object nothing is written and the print signal stays unconnected; subclasses
    // stop their own setup on false.
    if (!rootObject_)
        return false;
    setCaption(title);
    setRootProperty("idVorlen", id);
    setRootProperty("nameVorlen", name);
    connect(rootObject_, SIGNAL(printButtonClicked()), this, SLOT(printClicked()));
    return true;
}

bool PrintCodeDialog::pickPrinter(QPrinter &printer)
{
    if (!choosePrinter(chooser_, printer, this))
        return false;
    // Set as soon as a printer is chosen, before any page is drawn.
    printed_ = true;
    return true;
}

void PrintCodeDialog::closeEvent(QCloseEvent *event)
{
    qCDebug(lcVorlenGui).noquote() << QLatin1String(metaObject()->className()) + QLatin1String("::closeEvent");
    if (!printed_) {
        switch (askBeforeClosing(this, title, unprintedQuestion_)) {
        case UnprintedClose::Print:
            // The close is refused and printing starts; if the printer dialog is then cancelled,
            // the window stays open and printed_ remains false.
            event->ignore();
            printClicked();
            return;
        case UnprintedClose::Stay:
            event->ignore();
            return;
        case UnprintedClose::Close:
            break;
        }
    }
    BaseDialog::closeEvent(event);
}

void PrintCodeDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape closes through closeEvent, so unprinted data is never dropped without asking.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    BaseDialog::keyPressEvent(event);
}

} // namespace Vorlen::Shared::Gui2
