// Confirms the name under which this computer registers as authentication server.
#pragma once

#include "BaseDialog.h"

namespace Vorlen::Shared::Gui2 {

// "/RegAgentDialog.qml": writes "titleText" (the label) and "enteredText" (the proposed
// name); reads "enteredText" on "okButtonClicked()": result 1 with a non-empty name, 0 when
// the name is empty; "cancelButtonClicked()" gives 0.
class RegAgentDialog : public BaseDialog {
    Q_OBJECT
public:
    RegAgentDialog(const QString &title, const QString &label, const QString &hostName,
                   QWidget *parent = nullptr);

    QString getHostName() const { return hostName; }

public slots:
    void okClicked();
    void cancelClicked();

protected:
    void initialize() override;

private:
    QString title;
    QString label;
    QString hostName;
};

} // namespace Vorlen::Shared::Gui2
