// Asks the user to type back the registration code that was just shown.
#pragma once

#include "BaseDialog.h"

namespace Vorlen::Shared::Gui2 {

// "/ConfirmRegCodeDialog.qml": writes "idVorlen", "nameVorlen"; reads "code". Results:
// 1 OK, 0 cancel or close, 2 "show the printout again" ("viewButtonClicked()").
class ConfirmRegCodeDialog : public BaseDialog {
    Q_OBJECT
public:
    enum { ViewResult = 2 };

    ConfirmRegCodeDialog(const QString &title, const QString &name, const QString &id,
                         QWidget *parent = nullptr);
    ~ConfirmRegCodeDialog() override;

    QString getRegCode() const;

public slots:
    void okClicked();
    void cancelClicked();
    void viewClicked();

protected:
    void initialize() override;

private:
    QString title;
    QString name;
    QString id;
    QString regCode;
};

} // namespace Vorlen::Shared::Gui2
