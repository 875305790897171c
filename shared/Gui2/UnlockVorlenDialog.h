// Unlocking a blocked device: its registration code and a new PIN.
#pragma once

#include "BaseDialog.h"

namespace Vorlen::Shared::Gui2 {

// "/UnlockVorlenDialog.qml": reads "regCode", "isAuto", "pinCode", "pinCodeRepeat" on OK.
// A typed PIN must be repeated exactly; an empty PIN is accepted (the command decides).
class UnlockVorlenDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit UnlockVorlenDialog(const QString &title, QWidget *parent = nullptr);
    ~UnlockVorlenDialog() override;

    QString getRegCode() const;
    QString getPinCode() const; // empty when an automatic PIN was chosen

public slots:
    void okClicked();
    void cancelClicked();

protected:
    void initialize() override;

private:
    QString title;
    QString regCode;
    QString pinCode;
    bool autoPin = false;
};

} // namespace Vorlen::Shared::Gui2
