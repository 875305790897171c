/*
 * Helpers for the print dialogs. choosePrinter uses the chooser it is given, or the system dialog
 * when that is null. printHtmlPages draws a list of HTML pages in one painter session.
 * askBeforeClosing maps the answer to the unprinted-close question onto an UnprintedClose value.
 */
#include "PrintSupport.h"

#include "MsgBox.h"
#include "PrinterChooser.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

namespace Vorlen::Shared::Gui2 {

bool choosePrinter(PrinterChooser *chooser, QPrinter &printer, QWidget *parent)
{
    // The fallback chooser lives on the stack for this call only and is used only when chooser is
    // null.
    SystemPrinterChooser system;
    return (chooser ? chooser : &system)->choosePrinter(printer, parent);
}

void printHtmlPages(QPrinter &printer, const QStringList &pages)
{
    QPainter painter;
    // If the painter cannot begin on the printer, nothing is printed and no error is reported.
    if (!painter.begin(&printer))
        return;
    const QSizeF pageSize = printer.pageRect(QPrinter::DevicePixel).size();
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // newPage() runs only between pages, so three pages give three sheets and no trailing
        // blank one.
        if (i > 0)
            printer.newPage();
        QTextDocument document;
        // Lay the text out at the printer's resolution so point sizes come out right.
        document.documentLayout()->setPaintDevice(&printer);
        document.setPageSize(pageSize);
        // A margin of half the resolution in device pixels is half an inch on every side, for
        // example 300 pixels at 600 dpi.
        document.setDocumentMargin(printer.resolution() / 2.0);
        document.setHtml(pages.at(i));
        document.drawContents(&painter, QRectF(QPointF(0, 0), pageSize));
    }
    painter.end();
}

UnprintedClose askBeforeClosing(QWidget *dialog, const QString &title, const QString &question)
{
    switch (showQuestion(dialog, title, question,
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case MsgBoxYes: return UnprintedClose::Print;
    case MsgBoxNo: return UnprintedClose::Close;
    case MsgBoxCancel: return UnprintedClose::Stay;
    default: return UnprintedClose::Close;
    }
}

} // namespace Vorlen::Shared::Gui2
