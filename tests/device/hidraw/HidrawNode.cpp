/*
 * Connects umockdev's ioctl handler object to a HidrawNode. The handle-read and handle-write
 * signals land in handleRead and handleWrite, which serve reads from a queue of input reports and
 * record each write before passing it to an optional write handler. poll() wake-ups go through the
 * node's pty: one byte is written to the master while reports are queued, and read back through
 * the node's own slave descriptor once the queue is empty. A single mutex guards all state, and
 * changed_ wakes waiters after writes, reads and unplug.
 */
#include "HidrawNode.h"

#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace VorlenTest {

namespace {

gboolean handleReadSignal(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self)
{
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    // The buffer takes the reader's requested length, with a negative length clamped to zero. Only
    // a positive result is copied back into the caller's memory.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::max(arg->data_len, 0)));
    int error = 0;
    const long n = static_cast<HidrawNode *>(self)->handleRead(buffer.data(), buffer.size(), error);
    if (n > 0)
        umockdev_ioctl_data_update(arg, 0, buffer.data(), static_cast<gint>(n));
    umockdev_ioctl_client_complete(client, n, error);
    return TRUE;
}

gboolean handleWriteSignal(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self)
{
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    int error = 0;
    const long n = static_cast<HidrawNode *>(self)->handleWrite(arg->data, static_cast<std::size_t>(std::max(arg->data_len, 0)), error);
    umockdev_ioctl_client_complete(client, n, error);
    return TRUE;
}

} // namespace

HidrawNode::HidrawNode()
    : handler_(umockdev_ioctl_base_new())
{
    // The node itself is the signal user data; the destructor disconnects these handlers before
    // releasing the object.
    g_signal_connect(handler_, "handle-read", G_CALLBACK(handleReadSignal), this);
    g_signal_connect(handler_, "handle-write", G_CALLBACK(handleWriteSignal), this);
}

HidrawNode::~HidrawNode()
{
    g_signal_handlers_disconnect_by_data(handler_, this);
    g_object_unref(handler_);
    if (slaveFd_ >= 0)
        ::close(slaveFd_);
}

void HidrawNode::setWakeDescriptor(int masterFd)
{
    std::lock_guard lock(mutex_);
    masterFd_ = masterFd;
    // The slave side is opened non-blocking, so taking back the wake byte never stalls the handler
    // thread.
    const char *slave = masterFd >= 0 ? ptsname(masterFd) : nullptr;
    slaveFd_ = slave ? ::open(slave, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (slaveFd_ < 0) {
        std::fprintf(stderr, "HidrawNode: cannot open the node's pty: %s\n", std::strerror(errno));
        return;
    }
    // Raw mode: the wake byte is readable at once and never echoed back.
    termios mode{};
    if (tcgetattr(slaveFd_, &mode) == 0) {
        cfmakeraw(&mode);
        if (tcsetattr(slaveFd_, TCSANOW, &mode) != 0)
            std::fprintf(stderr, "HidrawNode: tcsetattr: %s\n", std::strerror(errno));
    }
}

void HidrawNode::setWakeLocked(bool raised)
{
    // The pty only changes when the state changes, so it holds at most one wake byte whatever the
    // number of queued reports.
    if (raised == wakeRaised_ || masterFd_ < 0 || slaveFd_ < 0)
        return;
    const std::uint8_t token = 0x55;
    std::uint8_t taken = 0;
    const ssize_t n = raised ? ::write(masterFd_, &token, 1) : ::read(slaveFd_, &taken, 1);
    if (n != 1)
        std::fprintf(stderr, "HidrawNode: %s the wake byte: %s\n", raised ? "writing" : "taking", std::strerror(errno));
    // The flag follows the request even when the byte could not be moved.
    wakeRaised_ = raised;
}

void HidrawNode::onWrite(WriteHandler handler)
{
    std::lock_guard lock(mutex_);
    writeHandler_ = std::move(handler);
}

void HidrawNode::pushReport(const Report &report)
{
    std::lock_guard lock(mutex_);
    // After unplug, pushed reports are dropped.
    if (gone_)
        return;
    input_.push_back(report);
    setWakeLocked(true);
    changed_.notify_all();
}

void HidrawNode::unplug()
{
    std::lock_guard lock(mutex_);
    gone_ = true;
    input_.clear();
    // A removed hidraw device wakes every poller; its reads then fail.
    setWakeLocked(true);
    changed_.notify_all();
}

std::vector<Report> HidrawNode::writes() const
{
    std::lock_guard lock(mutex_);
    return writes_;
}

bool HidrawNode::waitForWrites(std::size_t count, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // The predicate is checked first, so the call returns true at once if enough writes already
    // arrived; it returns false only on timeout.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return writes_.size() >= count; });
}

std::size_t HidrawNode::queuedReports() const
{
    std::lock_guard lock(mutex_);
    return input_.size();
}

long HidrawNode::handleRead(std::uint8_t *buffer, std::size_t size, int &error)
{
    std::lock_guard lock(mutex_);
    if (gone_) {
        error = EIO; // as hidraw's read on a removed device
        return -1;
    }
    if (input_.empty()) {
        // Every opener here is non-blocking, as the program's is.
        error = EAGAIN;
        return -1;
    }
    Report report = std::move(input_.front());
    input_.pop_front();
    // For example, with two reports queued, the first read leaves the byte in place and the second
    // read takes it back.
    if (input_.empty())
        setWakeLocked(false);
    // hidraw hands out at most the reader's buffer; the rest of the report is lost.
    const std::size_t n = std::min(size, report.size());
    std::memcpy(buffer, report.data(), n);
    changed_.notify_all();
    return static_cast<long>(n);
}

long HidrawNode::handleWrite(const std::uint8_t *data, std::size_t size, int &error)
{
    WriteHandler handler;
    // The copy is taken before locking, so only the bookkeeping happens under the mutex.
    Report written(data, data + size);
    {
        std::lock_guard lock(mutex_);
        if (gone_) {
            error = ENODEV; // as hidraw's write on a removed device
            return -1;
        }
        writes_.push_back(written);
        // The handler is copied under the lock, so onWrite may replace it meanwhile. Calling the
        // copy unlocked lets it call pushReport, which takes the same mutex.
        handler = writeHandler_;
        changed_.notify_all();
    }
    // Outside the lock: the handler may queue answers.
    const long result = handler ? handler(written) : static_cast<long>(size);
    if (result < 0) {
        error = static_cast<int>(-result);
        return -1;
    }
    return result;
}

} // namespace VorlenTest
