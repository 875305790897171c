// Parameters of a device's first registration: its name and the PIN choice.
#pragma once

#include "BaseDialog.h"

namespace Vorlen::Shared::Gui2 {

// "/RegVorlenDialog.qml": reads "nameVorlen", "isUsePassword", "isAuto", "pinCode",
// "pinCodeRepeat" on "okButtonClicked()". A typed PIN must be repeated exactly and must not
// be empty; otherwise a warning is shown and the dialog stays open.
class RegVorlenDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit RegVorlenDialog(const QString &title, QWidget *parent = nullptr);
    ~RegVorlenDialog() override;

    QString getName() const;
    QString getPinCode() const;   // empty when no PIN or an automatic one was chosen
    bool isAutoPassword() const;
    bool isUsePassword() const;

public slots:
    void okClicked();
    void cancelClicked();

protected:
    void initialize() override;

private:
    QString title;
    QString name;
    QString pinCode;
    bool autoPassword = false;
    bool usePassword = true;
};

} // namespace Vorlen::Shared::Gui2
