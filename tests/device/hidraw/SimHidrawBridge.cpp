/*
 * Joins a HidrawNode to a running simulator's socket. connect() dials the sequenced-packet socket,
 * installs forward() as the node's write handler and starts pump() on a thread. Writes the program
 * makes go out as 64-byte packets, and each packet the simulator sends is queued on the node as an
 * input report. A hang-up unplugs the node. The destructor removes the handler first, then stops
 * and joins the pump through a pipe.
 */
#include "SimHidrawBridge.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace VorlenTest {

namespace {

constexpr std::size_t kReportSize = 64;

void closeFd(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        // Resetting to -1 makes a second call harmless.
        fd = -1;
    }
}

} // namespace

SimHidrawBridge::SimHidrawBridge(HidrawNode &node)
    : node_(node)
{
}

SimHidrawBridge::~SimHidrawBridge()
{
    // Removing the handler first keeps later writes from reaching forward() during teardown; they
    // are then accepted whole.
    node_.onWrite(nullptr);
    // The pump exists only after a successful connect, so the stop pipe is written only then.
    if (pump_.joinable()) {
        const char stop = 's';
        if (::write(stopPipe_[1], &stop, 1) != 1)
            std::perror("SimHidrawBridge: stop");
        pump_.join();
    }
    closeFd(stopPipe_[0]);
    closeFd(stopPipe_[1]);
    closeFd(socket_);
}

bool SimHidrawBridge::connect(const std::string &socketFile)
{
    sockaddr_un address{};
    // A second connect is refused while a pump runs, as is a path with no room for the NUL.
    if (socketFile.size() >= sizeof address.sun_path || pump_.joinable())
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketFile.c_str(), socketFile.size() + 1);
    socket_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (socket_ < 0 || ::connect(socket_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "SimHidrawBridge: cannot reach %s: %s\n", socketFile.c_str(), std::strerror(errno));
        closeFd(socket_);
        return false;
    }
    // The handler is installed before the pump starts.
    node_.onWrite([this](const Report &written) { return forward(written); });
    pump_ = std::thread([this] { pump(); });
    return true;
}

long SimHidrawBridge::forward(const Report &written)
{
    // hidraw takes the report number first. The device has no numbered reports: only
    // number 0 exists, and the kernel sends the bytes after it. Another number names a
    // report the device does not have.
    if (written.empty() || written.size() > kReportSize + 1 || written[0] != 0)
        return -EINVAL;
    // For example, a 9-byte write of number 0 and eight bytes sends those eight bytes padded with
    // zeros to 64, and write() returns 9. The largest write is 65 bytes.
    Report report(written.begin() + 1, written.end());
    report.resize(kReportSize, 0);
    if (::send(socket_, report.data(), report.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(report.size()))
        return -EIO;
    ++toDevice_;
    return static_cast<long>(written.size());
}

void SimHidrawBridge::pump()
{
    for (;;) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const int rc = ::poll(fds, 2, -1);
        if (rc < 0 && errno == EINTR)
            continue;
        // A stop byte ends the pump, and so does any poll error other than EINTR.
        if (rc < 0 || fds[1].revents != 0)
            return;
        std::uint8_t buffer[kReportSize];
        // MSG_DONTWAIT keeps a wake-up with no packet from blocking the thread beyond a stop
        // request.
        const ssize_t n = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            // The emulator hung up or ended: the device is gone, as if pulled out.
            node_.unplug();
            return;
        }
        ++fromDevice_;
        // The report keeps the packet's length, so a short packet stays short.
        node_.pushReport(Report(buffer, buffer + n));
    }
}

} // namespace VorlenTest
