// Changing a device's PIN: the current PIN and a new one.
#pragma once

#include "BaseDialog.h"

namespace Vorlen::Shared::Gui2 {

// "/ChangePinVorlenDialog.qml": reads "oldPinCode", "isAuto", "newPinCode",
// "newPinCodeRepeat" on OK. A typed new PIN must be repeated exactly.
class ChangePinVorlenDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit ChangePinVorlenDialog(const QString &title, QWidget *parent = nullptr);
    ~ChangePinVorlenDialog() override;

    QString getOldPinCode() const;
    QString getNewPinCode() const; // empty when an automatic PIN was chosen

public slots:
    void okClicked();
    void cancelClicked();

protected:
    void initialize() override;

private:
    QString title;
    QString oldPinCode;
    QString newPinCode;
    bool autoPin = false;
};

} // namespace Vorlen::Shared::Gui2
