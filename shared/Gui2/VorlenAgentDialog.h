// The device manager: lists the connected devices and turns the QML file's buttons into
// signals carrying the chosen device's record.
#pragma once

#include "BaseDialog.h"
#include "VorlenListModel.h"

namespace Vorlen::Shared::Gui2 {

// "/VorlenAgentDialog.qml": context property "vorlenDeviceModel"; reads "captionText"
// (window title); root signals "selectionRowClicked(int)", "accessButtonClicked(QString)",
// "regButtonClicked(QString)", "cancelRegButtonClicked(QString)",
// "changePinButtonClicked(QString)", "unblockButtonClicked(QString)" (argument: the row's
// "serialNumber").
class VorlenAgentDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit VorlenAgentDialog(QWidget *parent = nullptr);

    VorlenListModel *model() const { return vorlenListModel_; }

signals:
    void access(const DeviceView &info);
    void registration(const DeviceView &info);
    void cancelRegistration(const DeviceView &info);
    void changePin(const DeviceView &info);
    void unlock(const DeviceView &info);

public slots:
    void deviceConnected(const DeviceView &info, bool registered);
    void deviceDisconnected(const DeviceView &info);
    void deviceUpdated(const DeviceView &info, bool registered);

    void access(const QString &id);
    void registration(const QString &id);
    void cancelRegistration(const QString &id);
    void changePin(const QString &id);
    void unlock(const QString &id);
    void selectionClicked(int row);

protected:
    void initialize() override;
    void showEvent(QShowEvent *event) override;

private:
    VorlenListModel *vorlenListModel_ = nullptr;
};

} // namespace Vorlen::Shared::Gui2
