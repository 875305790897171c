#include "VorlenDevice.h"
#include "SeqpacketConnect.h"
#include "SystemCallLog.h"

#include "ILog.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Vorlen::Platform::FileDescriptor;

constexpr char kHidrawPrefix[] = "hidraw#";
constexpr char kSimPrefix[] = "sim#";

bool startsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

long long monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A node the user may not open is left out of the device list. Say so in the log, once per
// node: the usual causes are a missing udev rule for the device's ids or a session that is
// not the seat's active one.
void logNoAccessOnce(const std::string &node, int error)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    {
        std::lock_guard lock(mutex);
        if (!told.insert(node).second)
            return;
    }
    logRecord(LogWarn, QStringLiteral("Нет доступа к устройству [%1]: open: %2")
                           .arg(QString::fromStdString(node), QString::fromLocal8Bit(std::strerror(error))));
}

// The file an interface path names: the hidraw node, or the socket in the device folder;
// empty for a path of no backend or one that would leave the device folder.
struct DeviceTarget {
    bool sim = false;
    std::string file;
};

DeviceTarget deviceTarget(const std::string &path)
{
    if (startsWith(path, kHidrawPrefix)) {
        // "hidraw#<node>#{<type>}": the node runs up to the next '#'.
        const std::string rest = path.substr(sizeof kHidrawPrefix - 1);
        std::string node = rest.substr(0, rest.find('#'));
        // Only hidraw nodes are devices of this backend.
        if (node.rfind("/dev/hidraw", 0) != 0 || node.find("/..") != std::string::npos)
            return {};
        return {false, std::move(node)};
    }
    if (startsWith(path, kSimPrefix)) {
        const std::string name = path.substr(sizeof kSimPrefix - 1);
        // A path names one file of the device folder, never anything outside it.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
            return {};
        return {true, simDeviceDirectory() + "/" + name};
    }
    return {};
}

} // namespace

bool isDeviceHeld(const std::string &path)
{
    const DeviceTarget target = deviceTarget(path);
    if (target.file.empty())
        return false;
    // The lock an opener holds: the hidraw node itself, or the emulated device's companion.
    const std::string lockPath = target.sim ? target.file + ".lock" : target.file;
    FileDescriptor fd(::open(lockPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!fd.valid())
        return false; // absent, or not ours to look at
    if (flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
        // Free: give the probe's lock back at once (closing would too).
        if (flock(fd.get(), LOCK_UN) != 0)
            logCallFailure("flock", lockPath, errno);
        return false;
    }
    if (errno == EWOULDBLOCK)
        return true;
    logCallFailure("flock", lockPath, errno);
    return false;
}

std::string simDeviceDirectory()
{
    const char *dir = std::getenv("VORLEN_DEVICE_DIR");
    return dir && *dir ? std::string(dir) : std::string("/run/vorlen/devices");
}

VorlenDevice::VorlenDevice(std::string path)
    : path_(std::move(path))
{
}

VorlenDevice::~VorlenDevice()
{
    close();
}

bool VorlenDevice::open(unsigned desiredAccess)
{
    close();
    heldElsewhere_ = false;
    desiredAccess &= DeviceReadWrite;
    if (desiredAccess == 0)
        return false;
    const DeviceTarget target = deviceTarget(path_);
    if (target.file.empty())
        return false;
    return target.sim ? openSim(target.file, desiredAccess) : openHidraw(target.file, desiredAccess);
}

bool VorlenDevice::openHidraw(const std::string &node, unsigned access)
{
    const int mode = access == DeviceReadWrite ? O_RDWR : access == DeviceRead ? O_RDONLY : O_WRONLY;
    FileDescriptor fd(::open(node.c_str(), mode | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        const int error = errno;
        if (error == EACCES || error == EPERM)
            logNoAccessOnce(node, error);
        logCallFailure("open", node, error);
        heldElsewhere_ = error == EBUSY; // a driver that allows one opener only
        return false;
    }
    struct stat st{};
    if (fstat(fd.get(), &st) != 0) {
        logCallFailure("fstat", node, errno);
        return false;
    }
    if (!S_ISCHR(st.st_mode)) {
        logCallFailure("fstat", node, "not a character device");
        return false;
    }
    // Exclusive use: a second opener of a held device fails here.
    if (!lockExclusive(fd.get(), node))
        return false;
    fd_ = std::move(fd);
    backend_ = Backend::Hidraw;
    return true;
}

bool VorlenDevice::lockExclusive(int fd, const std::string &what)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    const int error = errno;
    logCallFailure("flock", what, error);
    heldElsewhere_ = error == EWOULDBLOCK;
    return false;
}

bool VorlenDevice::openSim(const std::string &socketPath, unsigned access)
{
    if (socketPath.size() >= sizeof(sockaddr_un::sun_path))
        return false;

    // Only sockets are devices; nothing is created beside anything else.
    struct stat st{};
    if (lstat(socketPath.c_str(), &st) != 0) {
        logCallFailure("lstat", socketPath, errno);
        return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
        logCallFailure("lstat", socketPath, "not a socket");
        return false;
    }

    // A socket cannot refuse a second connect, so exclusive use is a lock on the
    // companion file, taken before connecting and held while open.
    const std::string lockPath = socketPath + ".lock";
    // flock needs no write access, so a lock file made by the emulator's user serves all.
    FileDescriptor lockFd(::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!lockFd.valid()) {
        logCallFailure("open", lockPath, errno);
        return false;
    }
    if (!lockExclusive(lockFd.get(), lockPath))
        return false;

    int connectError = 0;
    FileDescriptor fd = startSeqpacketConnect(socketPath, &connectError);
    if (!fd.valid())
        return false;
    if (connectError == EINPROGRESS) {
        // A non-blocking local connect may still be in progress: wait within the report
        // limit, then take its outcome.
        if (!waitReady(fd.get(), POLLOUT, monotonicMs() + reportTimeoutMs_))
            return false;
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
            logCallFailure("getsockopt", socketPath, errno);
            return false;
        }
        if (error != 0) {
            logCallFailure("connect", socketPath, error);
            return false;
        }
    } else if (connectError != 0) {
        logCallFailure("connect", socketPath, connectError);
        return false;
    }
    // A one-way open shuts the other direction, as a one-way file handle would refuse it.
    if (access != DeviceReadWrite && ::shutdown(fd.get(), access == DeviceRead ? SHUT_WR : SHUT_RD) != 0) {
        logCallFailure("shutdown", socketPath, errno);
        return false;
    }
    fd_ = std::move(fd);
    lockFd_ = std::move(lockFd);
    backend_ = Backend::Sim;
    return true;
}

void VorlenDevice::close()
{
    // The descriptor is released even when close reports an error (Linux semantics), so
    // it is never closed twice. Closing the lock file releases the lock.
    fd_.reset();
    lockFd_.reset();
    backend_ = Backend::None;
}

bool VorlenDevice::waitReady(int fd, short events, long long deadline) const
{
    for (;;) {
        const long long left = deadline - monotonicMs();
        if (left <= 0) {
            logCallFailure("poll", path_, "timed out");
            return false;
        }
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(left));
        if (rc > 0) {
            if ((p.revents & POLLNVAL) == 0)
                return true;
            logCallFailure("poll", path_, "descriptor not open");
            return false;
        }
        if (rc == 0) {
            logCallFailure("poll", path_, "timed out"); // report limit reached
            return false;
        }
        if (errno != EINTR) {
            logCallFailure("poll", path_, errno);
            return false;
        }
    }
}

bool VorlenDevice::writeReport(const std::uint8_t report[kReportSize], std::size_t *transferred)
{
    if (transferred)
        *transferred = 0;
    if (!fd_.valid() || report == nullptr)
        return false;
    std::uint8_t buffer[kReportSize + 1];
    const std::uint8_t *out = report;
    std::size_t size = kReportSize;
    if (backend_ == Backend::Hidraw) {
        // hidraw takes the report number first; the devices use none (0).
        buffer[0] = 0;
        std::memcpy(buffer + 1, report, kReportSize);
        out = buffer;
        size = kReportSize + 1;
    }
    const char *call = backend_ == Backend::Sim ? "send" : "write";
    // One limit for the whole report, however often the descriptor wakes us without data.
    const long long deadline = monotonicMs() + reportTimeoutMs_;
    bool ok = false;
    for (;;) {
        if (!waitReady(fd_.get(), POLLOUT, deadline))
            break;
        const ssize_t n = backend_ == Backend::Sim ? ::send(fd_.get(), out, size, MSG_NOSIGNAL | MSG_DONTWAIT)
                                                   : ::write(fd_.get(), out, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        ok = n == static_cast<ssize_t>(size);
        if (n < 0)
            logCallFailure(call, path_, errno);
        else if (!ok)
            logCallFailure(call, path_, "short write");
        break;
    }
    explicit_bzero(buffer, sizeof buffer);
    if (ok && transferred)
        *transferred = kReportSize;
    return ok;
}

bool VorlenDevice::readReport(std::uint8_t report[kReportSize], std::size_t *transferred)
{
    if (transferred)
        *transferred = 0;
    if (!fd_.valid() || report == nullptr)
        return false;
    const char *call = backend_ == Backend::Sim ? "recv" : "read";
    const long long deadline = monotonicMs() + reportTimeoutMs_;
    for (;;) {
        if (!waitReady(fd_.get(), POLLIN, deadline))
            return false;
        const ssize_t n = backend_ == Backend::Sim ? ::recv(fd_.get(), report, kReportSize, MSG_DONTWAIT)
                                                   : ::read(fd_.get(), report, kReportSize);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n < 0) {
            logCallFailure(call, path_, errno);
            return false;
        }
        if (n == 0) {
            logCallFailure(call, path_, "device hung up");
            return false;
        }
        // A short report reads as if zero-padded to the full report size.
        std::memset(report + n, 0, kReportSize - static_cast<std::size_t>(n));
        if (transferred)
            *transferred = kReportSize;
        return true;
    }
}

bool VorlenDevice::sendFrame(const std::uint8_t *data, std::size_t count, std::size_t *sent)
{
    if (sent)
        *sent = 0;
    if (!fd_.valid() || data == nullptr)
        return false;
    std::uint8_t report[kReportSize];
    std::size_t total = 0;
    for (std::size_t offset = 0; offset < count; offset += kReportSize) {
        const std::size_t n = std::min(kReportSize, count - offset);
        if (n < kReportSize)
            std::memset(report, 0, sizeof report);
        std::memcpy(report, data + offset, n);
        if (!writeReport(report, nullptr)) {
            if (sent)
                *sent = total;
            explicit_bzero(report, sizeof report);
            return false;
        }
        total += n;
    }
    // Frames may carry key material: leave no copy on the stack.
    explicit_bzero(report, sizeof report);
    if (sent)
        *sent = count;
    return true;
}

bool VorlenDevice::receiveFrame(std::uint8_t *buffer, std::size_t count, std::size_t *received)
{
    if (received)
        *received = 0;
    if (!fd_.valid() || buffer == nullptr)
        return false;
    std::uint8_t report[kReportSize];
    bool ok = true;
    for (std::size_t offset = 0; offset < count; offset += kReportSize) {
        std::size_t transferred = 0;
        if (!readReport(report, &transferred)) {
            // A failed read transfers nothing into the frame.
            ok = false;
            break;
        }
        if (offset == 0) {
            // The head of the first report tells where the frame ends. Bytes past that end
            // are neither copied nor counted, so the count tells how much frame arrived.
            const std::size_t length = report[1] | std::size_t(report[2]) << 8;
            if (length + 3 < count)
                count = length + 3;
        }
        const std::size_t n = std::min(kReportSize, count - offset);
        std::memcpy(buffer + offset, report, n);
        if (received)
            *received += n;
    }
    explicit_bzero(report, sizeof report);
    return ok;
}

bool VorlenDevice::send(const std::vector<std::uint8_t> &frame, std::size_t length, std::size_t *sent)
{
    if (sent)
        *sent = 0;
    if (length == 0)
        length = frame.size();
    // Never read past the caller's frame.
    if (length > frame.size())
        return false;
    static const std::uint8_t nothing = 0; // an empty frame still has a valid address
    return sendFrame(frame.empty() ? &nothing : frame.data(), length, sent);
}

bool VorlenDevice::receive(std::vector<std::uint8_t> &frame, std::size_t expected, std::size_t *received)
{
    if (received)
        *received = 0;
    if (expected == 0)
        expected = kReportSize;
    // Every byte beyond the received frame reads as zero, whatever the vector held before.
    std::fill(frame.begin(), frame.end(), 0);
    frame.resize(expected, 0);
    return receiveFrame(frame.data(), expected, received);
}
