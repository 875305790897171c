// Shows a new registration's code and PIN once and prints them on request.
#pragma once

#include "BaseDialog.h"

#include <QStringList>

namespace Vorlen::Shared::Gui2 {

class PrinterChooser;

// "/PrintRegCodeDialog.qml": writes "idVorlen", "nameVorlen", "regCodeVorlen",
// "pinCodeVorlen" ("Отсутствует" when there is no PIN); "printButtonClicked()" prints.
// Closing without a successful print asks whether to print first.
class PrintRegCodeDialog : public BaseDialog {
    Q_OBJECT
public:
    PrintRegCodeDialog(const QString &title, const QString &name, const QString &id,
                       const QString &regCode, const QString &pinCode, QWidget *parent = nullptr);
    ~PrintRegCodeDialog() override;

    // The printer source used by printClicked(); null restores the system print dialog.
    // Not owned.
    void setPrinterChooser(PrinterChooser *chooser) { chooser_ = chooser; }
    bool isPrinted() const { return printed_; }

    // The HTML of the printed pages: the registration data, and the PIN page when there is
    // a PIN. Values are escaped so that a device name is printed as text.
    QStringList pages() const;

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
    QString regCode;
    QString pinCode;
    bool printed_ = false;
    PrinterChooser *chooser_ = nullptr;
};

} // namespace Vorlen::Shared::Gui2
