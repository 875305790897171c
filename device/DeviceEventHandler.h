// What the program does when a device arrives or leaves, and with the devices present at
// start, before the main window's own reactions. The main window feeds it the paths of
// VorlenDeviceNotification and connects to its signals:
//   deviceConnected(path)    a served device in working mode arrived and was handed the
//                            random bytes and the date;
//   deviceDisconnected(path) a device left; emitted while its record is still listed;
//   presentDevice(info)      a served device present at start, after the date was sent.
//
// The exchanges with an arriving device run on a worker thread of their own, never on the
// caller's (GUI) thread: a silent or slow device delays only its own announcement. The
// record is listed and deviceConnected emitted on the handler's thread when the read has
// ended; arrivalHandled(path) follows every arrival, announced or not. A device removed
// while its read runs is dropped: its late result is not listed.
//
// Bound on one arrival's worker: two information exchanges, the server-list entries within
// DeviceReadLimits::entryBudget plus one entry exchange, and the mode byte or the random
// bytes and date. With the 5 s report deadline a silent device ends after 10 s; a device
// that drips out its reports at the deadline, after about 70 s.
#pragma once

#include "VorlenDeviceList.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QThread;

class DeviceEventHandler : public QObject {
    Q_OBJECT
public:
    using RandomSource = std::function<std::vector<std::uint8_t>(std::size_t)>;

    explicit DeviceEventHandler(std::shared_ptr<VorlenDeviceList> list, QObject *parent = nullptr);
    // Asks running reads to stop and waits for them (at most one exchange each).
    ~DeviceEventHandler() override;

    // The source of the 32 random bytes handed to an arriving device; the default reads
    // the system's random generator. Called on the read's worker thread.
    void setRandomSource(RandomSource source);

    // Limits of the arrival reads (report deadline, entry budget).
    void setReadLimits(const DeviceReadLimits &limits);

    // Arrival reads still running.
    int pendingReads() const { return int(workers_.size()); }

public slots:
    // Adds the device, switches an unconfigured one to working mode (nothing announced),
    // or hands a served one random bytes and the date and emits deviceConnected; the
    // exchanges run on a worker, the outcome is applied on this object's thread.
    void handleArrival(const VorlenDevicePath &path);
    // Emits deviceDisconnected, then drops the record (and any read still running for it).
    void handleRemoval(const VorlenDevicePath &path);
    // Once at start: switches unconfigured devices to working mode; sends the date to the
    // served ones and emits presentDevice for each.
    void handlePresentDevices();

signals:
    void deviceConnected(const VorlenDevicePath &path);
    void deviceDisconnected(const VorlenDevicePath &path);
    void presentDevice(const VorlenDeviceList::Info &info);
    // An arrival has been handled to its end (listed or not, announced or not).
    void arrivalHandled(const VorlenDevicePath &path);

private:
    struct ArrivalRead {
        VorlenDeviceList::Info info; // the record read, or the one already listed
        bool readNow = false;        // info comes from this read (not yet listed)
        bool announce = false;       // a served device was handed its bytes and date
    };

    // The exchanges of one arrival; runs on the arrival's worker.
    static ArrivalRead readArrival(const VorlenDevicePath &path, VorlenDeviceList::Info listed,
                                   const DeviceReadLimits &limits, const RandomSource &random);
    void finishArrival(const VorlenDevicePath &path, std::uint64_t generation, const ArrivalRead &read);

    std::shared_ptr<VorlenDeviceList> list_;
    RandomSource random_;
    DeviceReadLimits limits_;
    std::atomic<bool> stopping_{false};
    // Bumped by each removal of a path: a read started before it is out of date.
    std::map<VorlenDevicePath, std::uint64_t> generations_;
    QList<QThread *> workers_;
};
