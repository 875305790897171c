// What the program does when a device arrives or leaves, and with the devices present at
// start, before the main window's own reactions. The main window feeds it the paths of
// VorlenDeviceNotification and connects to its signals:
//   deviceConnected(path)    a served device in working mode arrived and was handed the
//                            random bytes and the date;
//   deviceDisconnected(path) a device left; emitted while its record is still listed;
//   presentDevice(info)      a served device present at start, after the date was sent.
#pragma once

#include "VorlenDeviceList.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class DeviceEventHandler : public QObject {
    Q_OBJECT
public:
    using RandomSource = std::function<std::vector<std::uint8_t>(std::size_t)>;

    explicit DeviceEventHandler(std::shared_ptr<VorlenDeviceList> list, QObject *parent = nullptr);

    // The source of the 32 random bytes handed to an arriving device; the default reads
    // the system's random generator.
    void setRandomSource(RandomSource source);

public slots:
    // Adds the device, switches an unconfigured one to working mode (nothing announced),
    // or hands a served one random bytes and the date and emits deviceConnected.
    void handleArrival(const VorlenDevicePath &path);
    // Emits deviceDisconnected, then drops the record.
    void handleRemoval(const VorlenDevicePath &path);
    // Once at start: switches unconfigured devices to working mode; sends the date to the
    // served ones and emits presentDevice for each.
    void handlePresentDevices();

signals:
    void deviceConnected(const VorlenDevicePath &path);
    void deviceDisconnected(const VorlenDevicePath &path);
    void presentDevice(const VorlenDeviceList::Info &info);

private:
    std::shared_ptr<VorlenDeviceList> list_;
    RandomSource random_;
};
