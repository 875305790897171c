// Pieces shared by the two print dialogs.
#pragma once

#include <QString>
#include <QStringList>

class QCloseEvent;
class QPrinter;
class QWidget;

namespace Vorlen::Shared::Gui2 {

class PrinterChooser;

// Lets chooser (the system print dialog when null) configure printer; false when cancelled.
bool choosePrinter(PrinterChooser *chooser, QPrinter &printer, QWidget *parent);

// Prints the HTML pages as one job, each page on a sheet of its own. One job rather than one
// per page: printing to a file would otherwise overwrite the first page with the second.
void printHtmlPages(QPrinter &printer, const QStringList &pages);

// What to do when a dialog holding unprinted data is being closed.
enum class UnprintedClose {
    Close, // let the window close
    Stay,  // keep the window open
    Print, // keep it open and print
};

// Asks question under title (Yes: print, No: close, Cancel: stay; a closed question box
// lets the window close).
UnprintedClose askBeforeClosing(QWidget *dialog, const QString &title, const QString &question);

} // namespace Vorlen::Shared::Gui2
