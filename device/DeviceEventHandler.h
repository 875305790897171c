// What the program does when a device arrives or leaves, and with the devices present at
// start, before the main window's own reactions. The main window feeds it the paths of
// VorlenDeviceNotification and connects to its signals:
//   deviceConnected(path)    a served device in working mode arrived and was handed the
//                            random bytes and the date;
//   deviceDisconnected(path) a device left; emitted while its record is still listed;
//   presentDevice(info)      a served device present at start, after the date was sent.
//
// Every exchange with a device (an arrival, a device present at start, a re-read) runs on a
// worker thread of its own, never on the caller's (GUI) thread: a silent or slow device
// delays only its own record. The record is listed and the signal emitted on the handler's
// thread when the read has ended; arrivalHandled(path) follows every arrival, announced or
// not. A device removed while its read runs is dropped: its late result is not listed.
//
// Bound on one worker (an arrival's; the others do less): two information exchanges, the
// server-list entries within DeviceReadLimits::entryBudget plus one entry exchange, and the
// mode byte or the random bytes and date. With the 5 s report deadline a silent device ends after 10 s; a device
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

    // Reads still running.
    int pendingReads() const { return int(workers_.size()); }

    // Re-reads the listed device on a worker and waits for the read in an event loop that
    // goes on handling everything but user input (so the windows stay drawn and devices
    // keep coming and going, while the caller's steps keep their order). Replaces the
    // record and returns it, or the invalid one when the device is not listed or no longer
    // answers (it is then unlisted); a device pulled out meanwhile stays unlisted. When the
    // wait is cut short (the program quits), the record listed at that moment.
    VorlenDeviceList::Info rereadAndWait(std::uint32_t serialNumber);

public slots:
    // Adds the device, switches an unconfigured one to working mode (nothing announced),
    // or hands a served one random bytes and the date and emits deviceConnected; the
    // exchanges run on a worker, the outcome is applied on this object's thread.
    void handleArrival(const VorlenDevicePath &path);
    // Emits deviceDisconnected, then drops the record (and any read still running for it).
    void handleRemoval(const VorlenDevicePath &path);
    // Once at start: reads each present device on a worker, lists it, switches an
    // unconfigured one to working mode, or sends a served one the date and emits
    // presentDevice; presentDevicesHandled follows when every one of these reads has ended.
    void handlePresentDevices();

signals:
    void deviceConnected(const VorlenDevicePath &path);
    void deviceDisconnected(const VorlenDevicePath &path);
    void presentDevice(const VorlenDeviceList::Info &info);
    // An arrival has been handled to its end (listed or not, announced or not).
    void arrivalHandled(const VorlenDevicePath &path);
    void presentDevicesHandled();

private:
    struct ArrivalRead {
        VorlenDeviceList::Info info; // the record read, or the one already listed
        bool readNow = false;        // info comes from this read (not yet listed)
        bool announce = false;       // a served device was handed its bytes and date
    };

    // The exchanges of one arrival, or of a device present at start; run on the worker.
    static ArrivalRead readArrival(const VorlenDevicePath &path, VorlenDeviceList::Info listed,
                                   const DeviceReadLimits &limits, const RandomSource &random);
    static ArrivalRead readPresent(const VorlenDevicePath &path, VorlenDeviceList::Info listed,
                                   const DeviceReadLimits &limits);
    void finishArrival(const VorlenDevicePath &path, std::uint64_t generation, const ArrivalRead &read);
    // Whether the read that started at `generation` of the path is still about the device
    // listed (or to be listed) under it.
    bool isCurrent(const VorlenDevicePath &path, std::uint64_t generation) const;
    // Runs `read` on a worker of its own and hands its result to `finish` on this object's
    // thread once the worker has finished; `read` must work on copies only.
    template <typename Read, typename Finish>
    void runOnWorker(Read read, Finish finish);

    std::shared_ptr<VorlenDeviceList> list_;
    RandomSource random_;
    DeviceReadLimits limits_;
    std::atomic<bool> stopping_{false};
    // Bumped by each removal of a path: a read started before it is out of date.
    std::map<VorlenDevicePath, std::uint64_t> generations_;
    QList<QThread *> workers_;
    int presentReads_ = 0; // reads of present devices not yet ended
};
