// Shows a device's new PIN once (after an unlock or a PIN change) and prints it on request.
#pragma once

#include "BaseDialog.h"

class QTextDocument;

namespace Vorlen::Shared::Gui2 {

class PrinterChooser;

// "/PrintPinCodeDialog.qml": writes "idVorlen", "nameVorlen", "pinCodeVorlen", "isUnlock";
// "printButtonClicked()" prints. Closing without a successful print asks whether to print.
class PrintPinCodeDialog : public BaseDialog {
    Q_OBJECT
public:
    PrintPinCodeDialog(const QString &title, const QString &name, const QString &id,
                       const QString &pinCode, bool isUnlock, QWidget *parent = nullptr);
    ~PrintPinCodeDialog() override;

    // The printer source used by printClicked(); null restores the system print dialog.
    // Not owned.
    void setPrinterChooser(PrinterChooser *chooser) { chooser_ = chooser; }
    bool isPrinted() const { return printed_; }

    // Fills document with the printed page: a bold centred heading and the device's data.
    void buildDocument(QTextDocument &document) const;

public slots:
    void printClicked();

protected:
    void initialize() override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString title;
    QString name;
    QString id;
    QString pinCode;
    bool isUnlock;
    bool printed_ = false;
    PrinterChooser *chooser_ = nullptr;
};

} // namespace Vorlen::Shared::Gui2
