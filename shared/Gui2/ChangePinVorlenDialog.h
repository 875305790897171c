// Changing a device's PIN: the current PIN and a new one.
#pragma once

#include "NewPinDialog.h"

namespace Vorlen::Shared::Gui2 {

// "/ChangePinVorlenDialog.qml": reads "oldPinCode", "isAuto", "newPinCode",
// "newPinCodeRepeat" on OK. A typed new PIN must be repeated exactly.
class ChangePinVorlenDialog : public NewPinDialog {
    Q_OBJECT
public:
    explicit ChangePinVorlenDialog(const QString &title, QWidget *parent = nullptr);

    QString getOldPinCode() const;
    QString getNewPinCode() const; // empty when an automatic PIN was chosen
};

} // namespace Vorlen::Shared::Gui2
