/*
 * The default chooser opens a modal system print dialog that edits printer in place; only Accept
 * counts as a choice.
 */
#include "PrinterChooser.h"

#include <QPrintDialog>
#include <QPrinter>

namespace Vorlen::Shared::Gui2 {

bool SystemPrinterChooser::choosePrinter(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace Vorlen::Shared::Gui2
