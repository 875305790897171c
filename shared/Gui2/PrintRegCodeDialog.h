// Shows a new registration's code and PIN once and prints them on request.
#pragma once

#include "PrintCodeDialog.h"

#include <QStringList>

namespace Vorlen::Shared::Gui2 {

// "/PrintRegCodeDialog.qml": writes "idVorlen", "nameVorlen", "regCodeVorlen",
// "pinCodeVorlen" ("Отсутствует" when there is no PIN); "printButtonClicked()" prints.
// Closing without a successful print asks whether to print first.
class PrintRegCodeDialog : public PrintCodeDialog {
    Q_OBJECT
public:
    PrintRegCodeDialog(const QString &title, const QString &name, const QString &id,
                       const QString &regCode, const QString &pinCode, QWidget *parent = nullptr);
    ~PrintRegCodeDialog() override;

    // The HTML of the printed pages: the registration data, and the PIN page when there is
    // a PIN. Values are escaped so that a device name is printed as text.
    QStringList pages() const;

public slots:
    void printClicked() override;

protected:
    void initialize() override;

private:
    QString regCode;
    QString pinCode;
};

} // namespace Vorlen::Shared::Gui2
