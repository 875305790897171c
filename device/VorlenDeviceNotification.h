// Arrival and removal notifications for the devices of one interface class, delivered on
// the thread that owns the object (the GUI thread): a udev monitor for hidraw devices and
// an inotify watch on the emulated-device folder, both read through QSocketNotifier.
#pragma once

#include "DeviceGuid.h"
#include "VorlenDeviceList.h"

#include <QObject>

#include <memory>
#include <string>

class VorlenDeviceNotification : public QObject {
    Q_OBJECT
public:
    // Subscribes at once. Throws std::logic_error("RegisterDeviceNotification failed!")
    // when no notification source can be set up.
    explicit VorlenDeviceNotification(const DeviceGuid &interfaceClass, QObject *parent = nullptr);
    ~VorlenDeviceNotification() override;

signals:
    void arrival(const VorlenDevicePath &path);
    void removal(const VorlenDevicePath &path);

private:
    void readInotify();
    // A socket file was created or moved in under `name`: announced when a server listens
    // on it, after the removal of the device announced before under that name.
    void simFileAppeared(const std::string &name);

    struct Impl;
    DeviceGuid interfaceClass_;
    std::shared_ptr<Impl> pimpl;
};
