/*
 * Reacts to device arrivals, removals and the devices present at start by running each device
 * exchange on a worker thread and applying its result on the handler's thread. Each entry point
 * takes a snapshot of the path's generation, copies the listed record, limits and random source,
 * and hands a static read function to runOnWorker. The completion lists the record or emits a
 * signal only while that generation is unchanged. handleRemoval bumps the generation, and
 * stopping_ reaches every read through limits_.cancelled.
 */
#include "DeviceEventHandler.h"
#include "DeviceRequests.h"
#include "SystemCallLog.h"

#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>

#include <sys/random.h>

namespace {

// Fills count bytes from getrandom, resuming after short reads and EINTR; on any other error the
// vector is still count long, with the unfilled bytes left at zero.
std::vector<std::uint8_t> systemRandom(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count, 0);
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t n = getrandom(bytes.data() + filled, count - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            logCallFailure("getrandom", "random bytes for a device", errno);
            break; // the rest stay zero: these bytes only seed the device's own mixing
        }
        filled += static_cast<std::size_t>(n);
    }
    return bytes;
}

// Mode and profile both 0xFF with status 2 or more: readArrival then sends mode byte 1.
bool isUnconfigured(const VorlenDeviceList::Info &info)
{
    return info.profileByte == 0xFF && info.modeByte == 0xFF && info.status >= 2;
}

// Profile 3, mode 1 and status 2 or more: the only case in which readArrival hands over random
// bytes and the date.
bool isServedInWorkingMode(const VorlenDeviceList::Info &info)
{
    return info.profileByte == 3 && info.status >= 2 && info.modeByte == 1;
}

} // namespace

DeviceEventHandler::DeviceEventHandler(std::shared_ptr<VorlenDeviceList> list, QObject *parent)
    : QObject(parent)
    , list_(std::move(list))
    , random_(systemRandom)
{
    // Every read works on a copy of limits_, so this pointer lets the destructor's stopping_ reach
    // copies already on workers.
    limits_.cancelled = &stopping_;
}

DeviceEventHandler::~DeviceEventHandler()
{
    // Setting stopping_ first lets running reads see cancellation through their limits; each
    // worker is then joined before it is deleted.
    stopping_ = true;
    for (QThread *worker : std::as_const(workers_)) {
        worker->wait();
        delete worker;
    }
}

void DeviceEventHandler::setRandomSource(RandomSource source)
{
    // An empty std::function would throw std::bad_function_call on the worker, so an empty source
    // falls back to systemRandom.
    random_ = source ? std::move(source) : RandomSource(systemRandom);
}

void DeviceEventHandler::setReadLimits(const DeviceReadLimits &limits)
{
    limits_ = limits;
    // Re-pointed after the copy, since the given limits may carry another flag or none.
    limits_.cancelled = &stopping_;
}

DeviceEventHandler::ArrivalRead DeviceEventHandler::readArrival(const VorlenDevicePath &path,
                                                                VorlenDeviceList::Info listed,
                                                                const DeviceReadLimits &limits,
                                                                const RandomSource &random)
{
    ArrivalRead read;
    // A listed record is reused without reading the device; otherwise the device is read now, and
    // readNow tells the completion to insert it.
    if (listed.isValid()) {
        read.info = std::move(listed);
    } else {
        read.info = buildInfo(path, limits);
        read.info.tag = -1;
        read.readNow = true;
    }
    if (!read.info.isValid())
        return read;
    if (isUnconfigured(read.info)) {
        // Switched to working mode, the device announces itself again.
        requestWithin(limits, path, std::uint8_t(0xFF), [](VorlenDevice &d) { return sendModeByte(d, 1); });
    } else if (isServedInWorkingMode(read.info)) {
        // Drawn on this worker; after sending, the vector is zeroed so the bytes do not stay in
        // memory.
        std::vector<std::uint8_t> bytes = random(32);
        requestWithin(limits, path, DeviceAnswer{}, [&bytes](VorlenDevice &d) { return sendRandomBytes(d, bytes); });
        std::fill(bytes.begin(), bytes.end(), 0);
        requestWithin(limits, path, DeviceAnswer{}, [](VorlenDevice &d) { return sendDateTime(d); });
        // announce stays false when the handler is stopping, so no deviceConnected follows a read
        // that was cut short.
        read.announce = !limits.isCancelled();
    }
    return read;
}

DeviceEventHandler::ArrivalRead DeviceEventHandler::readPresent(const VorlenDevicePath &path,
                                                                VorlenDeviceList::Info listed,
                                                                const DeviceReadLimits &limits)
{
    ArrivalRead read;
    if (listed.isValid()) {
        read.info = std::move(listed);
    } else {
        read.info = buildInfo(path, limits);
        read.readNow = true;
    }
    if (!read.info.isValid())
        return read;
    // Unlike readArrival, status is not checked, and a served device (profile 3, any mode) gets
    // only the date, no random bytes.
    if (read.info.modeByte == 0xFF && read.info.profileByte == 0xFF) {
        requestWithin(limits, path, std::uint8_t(0xFF), [](VorlenDevice &d) { return sendModeByte(d, 1); });
    } else if (read.info.profileByte == 3) {
        requestWithin(limits, path, DeviceAnswer{}, [](VorlenDevice &d) { return sendDateTime(d); });
        read.announce = !limits.isCancelled();
    }
    return read;
}

template <typename Read, typename Finish>
void DeviceEventHandler::runOnWorker(Read read, Finish finish)
{
    using Result = decltype(read());
    // The result goes from the worker to this object's thread under a lock of its own, and
    // is applied when the worker has finished; dropped with the handler if it is gone.
    struct Handover {
        std::mutex mutex;
        std::optional<Result> result;
    };
    // Shared by the worker lambda and the completion, so it lives as long as either needs it.
    auto handover = std::make_shared<Handover>();
    QThread *worker = QThread::create([read = std::move(read), handover] {
        Result result = read();
        const std::lock_guard lock(handover->mutex);
        handover->result = std::move(result);
    });
    workers_.append(worker);
    // With this as the context, the finished signal from the worker thread is delivered on the
    // handler's thread, where workers_ (counted by pendingReads) shrinks.
    connect(worker, &QThread::finished, this, [this, worker, handover, finish = std::move(finish)] {
        workers_.removeOne(worker);
        worker->deleteLater();
        std::optional<Result> result;
        {
            const std::lock_guard lock(handover->mutex);
            result.swap(handover->result);
        }
        if (result)
            finish(*result);
    });
    worker->start();
}

bool DeviceEventHandler::isCurrent(const VorlenDevicePath &path, std::uint64_t generation) const
{
    const auto it = generations_.find(path);
    // A path with no entry counts as generation 0, the same value operator[] inserts when a read
    // takes its snapshot.
    return (it == generations_.end() ? 0 : it->second) == generation;
}

void DeviceEventHandler::handleArrival(const VorlenDevicePath &path)
{
    if (!list_ || stopping_)
        return;
    const VorlenDevicePath lower = toDevicePath(path);
    const std::uint64_t generation = generations_[lower];
    const VorlenDeviceList::Info listed = list_->info(lower);
    // The worker works on copies: nothing of the handler is touched off its thread.
    runOnWorker([lower, listed, limits = limits_, random = random_] { return readArrival(lower, listed, limits, random); },
                [this, lower, generation](const ArrivalRead &read) { finishArrival(lower, generation, read); });
}

void DeviceEventHandler::finishArrival(const VorlenDevicePath &path, std::uint64_t generation, const ArrivalRead &read)
{
    // The device left while it was being read: what was read is no longer true.
    if (generations_[path] == generation && read.info.isValid()) {
        if (read.readNow)
            list_->insert(read.info);
        if (read.announce)
            emit deviceConnected(path);
    }
    emit arrivalHandled(path);
}

void DeviceEventHandler::handleRemoval(const VorlenDevicePath &path)
{
    const VorlenDevicePath lower = toDevicePath(path);
    // Bumped first, so any read already running for this path is discarded when it finishes.
    ++generations_[lower];
    // Receivers still find the record in the list.
    emit deviceDisconnected(lower);
    if (list_)
        list_->remove(lower);
}

void DeviceEventHandler::handlePresentDevices()
{
    if (!list_ || stopping_) {
        emit presentDevicesHandled();
        return;
    }
    std::vector<VorlenDevicePath> paths;
    for (const VorlenDeviceList::Info &info : list_->devices())
        paths.push_back(info.path);
    // Enumerated paths join the listed ones, with duplicates skipped after lowering, so each
    // device is read once.
    for (const std::string &path : enumerateDevicePaths(kVorlenInterfaceClass)) {
        const VorlenDevicePath lower = toDevicePath(path);
        if (std::find(paths.begin(), paths.end(), lower) == paths.end())
            paths.push_back(lower);
    }
    if (paths.empty()) {
        emit presentDevicesHandled();
        return;
    }
    // Counted before any worker starts; each completion decrements it, and the last one emits
    // presentDevicesHandled.
    presentReads_ += int(paths.size());
    for (const VorlenDevicePath &path : paths) {
        const std::uint64_t generation = generations_[path];
        const VorlenDeviceList::Info listed = list_->info(path);
        runOnWorker([path, listed, limits = limits_] { return readPresent(path, listed, limits); },
                    [this, path, generation](const ArrivalRead &read) {
                        if (isCurrent(path, generation) && read.info.isValid()) {
                            if (read.readNow)
                                list_->insert(read.info);
                            if (read.announce)
                                emit presentDevice(list_->info(path));
                        }
                        if (--presentReads_ == 0)
                            emit presentDevicesHandled();
                    });
    }
}

VorlenDeviceList::Info DeviceEventHandler::rereadAndWait(std::uint32_t serialNumber)
{
    if (!list_ || stopping_)
        return {};
    const VorlenDeviceList::Info listed = list_->info(serialNumber);
    if (!listed.isValid())
        return {};
    const VorlenDevicePath path = listed.path;
    const std::uint64_t generation = generations_[path];
    // Shared with the completion, which comes after this function has returned when the
    // wait was cut short.
    struct Wait {
        QEventLoop loop;
    };
    // Held by a shared pointer because the completion may run after this function has returned and
    // must still find the loop.
    auto wait = std::make_shared<Wait>();
    runOnWorker([path, limits = limits_] { return buildInfo(path, limits); },
                [this, path, generation, serialNumber, wait](const VorlenDeviceList::Info &fresh) {
                    // A device pulled out (and maybe put back) meanwhile has its own reads.
                    if (isCurrent(path, generation))
                        list_->replace(serialNumber, fresh);
                    wait->loop.quit();
                });
    // Other events, such as arrivals and removals, keep being processed here until the completion
    // calls quit().
    wait->loop.exec(QEventLoop::ExcludeUserInputEvents);
    return list_->info(serialNumber);
}
