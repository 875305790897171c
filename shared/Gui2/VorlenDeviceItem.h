// One row of the device manager: a device record and whether it is registered here.
#pragma once

#include "DeviceView.h"

#include <QHash>
#include <QObject>
#include <QVariant>

namespace Vorlen::Shared::Gui2 {

// Also the QML type "VorlenDeviceItem" of the module "VorlenGUILibrary" 1.0.
class VorlenDeviceItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString serialNumber READ serialNumber CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(int status READ status CONSTANT)
    Q_PROPERTY(QString statusDescription READ statusDescription CONSTANT)
    Q_PROPERTY(bool registered READ registered CONSTANT)
    Q_PROPERTY(bool usePassword READ usePassword CONSTANT)
public:
    enum Roles {
        SerialNumberRole = Qt::UserRole + 1,
        DescriptionRole,
        StatusRole,
        StatusDescriptionRole,
        RegisteredRole,
    };

    explicit VorlenDeviceItem(QObject *parent = nullptr);
    VorlenDeviceItem(const DeviceView &info, bool registered, QObject *parent);

    QString serialNumber() const;
    QString description() const;
    int status() const;
    QString statusDescription() const;
    bool registered() const;
    bool usePassword() const;

    QVariant data(int role) const;
    QHash<int, QByteArray> roleNames() const;

    // Replaces the record and the registration flag; emits dataChanged().
    void updateDeviceItem(const DeviceView &info, bool registered);
    DeviceView info() const { return info_; }

signals:
    void dataChanged();

private:
    DeviceView info_;
    bool registered_ = false;
};

} // namespace Vorlen::Shared::Gui2
