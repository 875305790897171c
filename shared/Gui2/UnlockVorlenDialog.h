// Unlocking a blocked device: its registration code and a new PIN.
#pragma once

#include "NewPinDialog.h"

namespace Vorlen::Shared::Gui2 {

// "/UnlockVorlenDialog.qml": reads "regCode", "isAuto", "pinCode", "pinCodeRepeat" on OK.
// A typed PIN must be repeated exactly; an empty PIN is accepted (the command decides).
class UnlockVorlenDialog : public NewPinDialog {
    Q_OBJECT
public:
    explicit UnlockVorlenDialog(const QString &title, QWidget *parent = nullptr);

    QString getRegCode() const;
    QString getPinCode() const; // empty when an automatic PIN was chosen
};

} // namespace Vorlen::Shared::Gui2
