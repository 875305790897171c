// Asks for a device's PIN or registration code.
#pragma once

#include "BaseDialog.h"

namespace Vorlen::Shared::Gui2 {

// "/EnterCodeDialog.qml": writes "idVorlen", "nameVorlen", "isRegCode"; reads "code" on
// "okButtonClicked()" (result 1); "cancelButtonClicked()" gives 0. The code is not checked.
class EnterCodeDialog : public BaseDialog {
    Q_OBJECT
public:
    EnterCodeDialog(const QString &title, const QString &name, const QString &id, bool isPin,
                    QWidget *parent = nullptr);
    ~EnterCodeDialog() override;

    QString getCode() const { return code; }

public slots:
    void okClicked();
    void cancelClicked();

protected:
    void initialize() override;

private:
    QString title;
    QString name;
    QString id;
    bool isPin;
    QString code;
};

class EnterPinCodeDialog : public EnterCodeDialog {
    Q_OBJECT
public:
    EnterPinCodeDialog(const QString &title, const QString &name, const QString &id,
                       QWidget *parent = nullptr)
        : EnterCodeDialog(title, name, id, true, parent)
    {
    }
};

class EnterRegCodeDialog : public EnterCodeDialog {
    Q_OBJECT
public:
    EnterRegCodeDialog(const QString &title, const QString &name, const QString &id,
                       QWidget *parent = nullptr)
        : EnterCodeDialog(title, name, id, false, parent)
    {
    }
};

} // namespace Vorlen::Shared::Gui2
