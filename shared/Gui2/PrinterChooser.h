// Where the print dialogs send their pages: the system print dialog, or for tests any
// other way of configuring the printer (a PDF file).
#pragma once

class QPrinter;
class QWidget;

namespace Vorlen::Shared::Gui2 {

class PrinterChooser {
public:
    virtual ~PrinterChooser() = default;
    // Configures printer for one print run; false when the user cancels (nothing printed).
    virtual bool choosePrinter(QPrinter &printer, QWidget *parent) = 0;
};

// Asks the user with the system print dialog.
class SystemPrinterChooser : public PrinterChooser {
public:
    bool choosePrinter(QPrinter &printer, QWidget *parent) override;
};

} // namespace Vorlen::Shared::Gui2
