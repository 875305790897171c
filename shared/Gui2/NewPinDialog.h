// A secret that proves the right to set a PIN, and the new PIN.
#pragma once

#include "BaseDialog.h"

namespace Vorlen::Shared::Gui2 {

// Reads, on "okButtonClicked()", the proving secret from the root property named by
// secretName and a new PIN choice ("isAuto", the PIN and its repetition). A typed PIN must
// be repeated exactly, otherwise a warning is shown and the dialog stays open; an empty PIN
// is accepted (the caller decides). "cancelButtonClicked()" gives 0.
class NewPinDialog : public BaseDialog {
    Q_OBJECT
public:
    ~NewPinDialog() override;

public slots:
    void okClicked();
    void cancelClicked();

protected:
    // qmlFile is the file name under the QML folder ("/File.qml"); the names are root
    // properties.
    NewPinDialog(const QString &title, const QString &qmlFile, const char *secretName,
                 const char *pinName, const char *repeatName, QWidget *parent);

    void initialize() override;

    QString secret() const { return secret_; }
    QString newPin() const { return pin_; } // empty when an automatic PIN was chosen

private:
    QString title;
    const char *secretName_;
    const char *pinName_;
    const char *repeatName_;
    QString secret_;
    QString pin_;
    bool autoPin = false;
};

} // namespace Vorlen::Shared::Gui2
