// What the dialogs showing a new code once and printing it on request have in common.
#pragma once

#include "BaseDialog.h"

class QPrinter;

namespace Vorlen::Shared::Gui2 {

class PrinterChooser;

// Writes "idVorlen" and "nameVorlen" to the root and prints on "printButtonClicked()".
// Closing (the close button, Escape) without a successful print asks whether to print first.
class PrintCodeDialog : public BaseDialog {
    Q_OBJECT
public:
    // The printer source used by printClicked(); null restores the system print dialog.
    // Not owned.
    void setPrinterChooser(PrinterChooser *chooser) { chooser_ = chooser; }
    bool isPrinted() const { return printed_; }

public slots:
    virtual void printClicked() = 0;

protected:
    // unprintedQuestion is asked when the window closes before a print.
    PrintCodeDialog(const QString &title, const QString &name, const QString &id,
                    const QString &unprintedQuestion, QWidget *parent);

    // The start of initialize(): the base part, the caption, the device's id and name and
    // the print signal. False when there is no root object.
    bool initializePrint();

    // Lets the user pick a printer for printer; false when cancelled. Once a printer is
    // picked the data counts as printed.
    bool pickPrinter(QPrinter &printer);

    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    QString title;
    QString name;
    QString id;

private:
    QString unprintedQuestion_;
    bool printed_ = false;
    PrinterChooser *chooser_ = nullptr;
};

} // namespace Vorlen::Shared::Gui2
