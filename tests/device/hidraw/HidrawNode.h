// The device side of one mocked hidraw node: every write() the program under test makes
// arrives here whole, and every read() takes one queued input report, as the kernel's
// hidraw driver keeps report boundaries. Runs on umockdev's handler thread; all members
// are safe to call from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

typedef struct _UMockdevIoctlBase UMockdevIoctlBase;

namespace VorlenTest {

using Report = std::vector<std::uint8_t>;

class HidrawNode {
public:
    // Called with each write() as the program passed it (report number byte first). The
    // return value is what write() returns: the byte count, or -errno.
    using WriteHandler = std::function<long(const Report &written)>;

    HidrawNode();
    ~HidrawNode();
    HidrawNode(const HidrawNode &) = delete;
    HidrawNode &operator=(const HidrawNode &) = delete;

    // The umockdev handler object to attach to the node (owned by this object).
    UMockdevIoctlBase *handler() const { return handler_; }
    // The server side of the node's pty: the handler keeps one byte in it while input
    // reports are queued, so that poll() on the program's descriptor wakes up.
    void setWakeDescriptor(int masterFd);

    void onWrite(WriteHandler handler);
    // Queues one input report (any length up to the read size; read() returns it whole).
    void pushReport(const Report &report);
    // The device is gone: reads fail with EIO and writes with ENODEV from now on, as on a
    // removed hidraw device, and poll() wakes.
    void unplug();

    // Every write() seen so far.
    std::vector<Report> writes() const;
    // Waits until at least `count` writes arrived; false after timeoutMs.
    bool waitForWrites(std::size_t count, int timeoutMs) const;
    std::size_t queuedReports() const;

    // Handler-thread entry points (called from the GObject glue).
    long handleRead(std::uint8_t *buffer, std::size_t size, int &error);
    long handleWrite(const std::uint8_t *data, std::size_t size, int &error);

private:
    void setWakeLocked(bool raised);

    UMockdevIoctlBase *handler_ = nullptr;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Report> input_;
    std::vector<Report> writes_;
    WriteHandler writeHandler_;
    int masterFd_ = -1;
    int slaveFd_ = -1; // our own opening of the pty, to take the wake byte back
    bool wakeRaised_ = false;
    bool gone_ = false;
};

} // namespace VorlenTest
