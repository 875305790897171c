// Shows a device's new PIN once (after an unlock or a PIN change) and prints it on request.
#pragma once

#include "PrintCodeDialog.h"

class QTextDocument;

namespace Vorlen::Shared::Gui2 {

// "/PrintPinCodeDialog.qml": writes "idVorlen", "nameVorlen", "pinCodeVorlen", "isUnlock";
// "printButtonClicked()" prints. Closing without a successful print asks whether to print.
class PrintPinCodeDialog : public PrintCodeDialog {
    Q_OBJECT
public:
    PrintPinCodeDialog(const QString &title, const QString &name, const QString &id,
                       const QString &pinCode, bool isUnlock, QWidget *parent = nullptr);
    ~PrintPinCodeDialog() override;

    // Fills document with the printed page: a bold centred heading and the device's data.
    void buildDocument(QTextDocument &document) const;

public slots:
    void printClicked() override;

protected:
    void initialize() override;

private:
    QString pinCode;
    bool isUnlock;
};

} // namespace Vorlen::Shared::Gui2
