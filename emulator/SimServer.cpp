#include "SimServer.h"

#include "DeviceGuid.h"
#include "Provisioning.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Vorlen::Emulator {

namespace {

constexpr std::size_t kReport = 64;
constexpr int kSendTimeoutMs = 5000;

void closeFd(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void logError(const std::string &what)
{
    std::fprintf(stderr, "vorlen-device-sim: %s: %s\n", what.c_str(), std::strerror(errno));
}

bool fillAddress(sockaddr_un &address, const std::string &path)
{
    address = {};
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when a live server already listens at path (another emulator of this device).
bool socketIsServed(const std::string &path)
{
    sockaddr_un address;
    if (!fillAddress(address, path))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool served = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    closeFd(fd);
    return served;
}

bool readWholeFile(const std::string &path, std::vector<std::uint8_t> &bytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bytes.clear();
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            closeFd(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    explicit_bzero(buffer, sizeof buffer);
    closeFd(fd);
    return true;
}

} // namespace

std::string simSocketName(std::uint32_t serial, int type)
{
    char serialText[16];
    std::snprintf(serialText, sizeof serialText, "%010u", static_cast<unsigned>(serial));
    const DeviceGuid &guid = type == 2 ? kVorlenDeviceType2 : kVorlenDeviceType1;
    return std::string("vorlen-") + serialText + "-{" + guid.toString() + "}";
}

bool SimFrameAssembler::push(const std::uint8_t *report, std::size_t size)
{
    if (complete_)
        reset();
    size = std::min(size, kReport);
    std::uint8_t padded[kReport] = {};
    std::memcpy(padded, report, size);
    if (frame_.empty()) {
        const std::size_t length = padded[1] | std::size_t(padded[2]) << 8;
        needed_ = 3 + length;
    }
    const std::size_t take = std::min(kReport, needed_);
    frame_.insert(frame_.end(), padded, padded + take);
    needed_ -= take;
    complete_ = needed_ == 0;
    return complete_;
}

void SimFrameAssembler::reset()
{
    std::fill(frame_.begin(), frame_.end(), 0);
    frame_.clear();
    needed_ = 0;
    complete_ = false;
}

bool writeFileAtomically(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

SimServer::SimServer(SimOptions options)
    : options_(std::move(options))
{
}

SimServer::~SimServer()
{
    tearDown();
}

bool SimServer::loadOrCreateState()
{
    model_ = std::make_unique<DeviceModel>(options_.setup, Platform::provisioning());
    if (!options_.stateFile.empty()) {
        std::vector<std::uint8_t> state;
        if (readWholeFile(options_.stateFile, state)) {
            const bool restored = model_->restoreState(state);
            std::fill(state.begin(), state.end(), 0);
            if (!restored) {
                std::fprintf(stderr, "vorlen-device-sim: %s is not a device state file\n", options_.stateFile.c_str());
                return false;
            }
        } else if (errno != ENOENT) {
            logError("cannot read " + options_.stateFile);
            return false;
        }
    }
    model_->setFault(options_.modelFault);
    saveStateIfChanged();
    return true;
}

void SimServer::saveStateIfChanged()
{
    if (options_.stateFile.empty() || !model_)
        return;
    std::vector<std::uint8_t> state = model_->saveState();
    if (state != savedState_ || savedState_.empty()) {
        if (writeFileAtomically(options_.stateFile, state)) {
            std::fill(savedState_.begin(), savedState_.end(), 0);
            savedState_ = state;
        } else {
            logError("cannot write " + options_.stateFile);
        }
    }
    std::fill(state.begin(), state.end(), 0);
}

bool SimServer::setUp()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) {
        logError("cannot block signals");
        return false;
    }
    signalFd_ = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd_ < 0) {
        logError("signalfd");
        return false;
    }

    if (!loadOrCreateState())
        return false;

    directory_ = options_.directory;
    if (directory_.empty()) {
        const char *env = std::getenv("VORLEN_DEVICE_DIR");
        directory_ = env && *env ? env : "/run/vorlen/devices";
    }
    if (::mkdir(directory_.c_str(), 0755) != 0 && errno != EEXIST) {
        logError("cannot create " + directory_);
        return false;
    }

    const std::string name = simSocketName(model_->serial(), model_->type());
    socketPath_ = directory_ + "/" + name;
    lockPath_ = socketPath_ + ".lock";
    sockaddr_un address;
    const std::string tempPath = directory_ + "/.sim-" + std::to_string(::getpid()) + "-" + name;
    if (!fillAddress(address, socketPath_) || !fillAddress(address, tempPath)) {
        std::fprintf(stderr, "vorlen-device-sim: device folder path too long: %s\n", directory_.c_str());
        return false;
    }
    if (socketIsServed(socketPath_)) {
        std::fprintf(stderr, "vorlen-device-sim: a device is already served at %s\n", socketPath_.c_str());
        return false;
    }

    // The companion lock file exists before the socket appears, so the first opener finds it.
    int lockFd = ::open(lockPath_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (lockFd < 0 || ::fchmod(lockFd, 0644) != 0) {
        closeFd(lockFd);
        logError("cannot create " + lockPath_);
        return false;
    }
    closeFd(lockFd);

    listenFd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0) {
        logError("socket");
        return false;
    }
    ::unlink(tempPath.c_str());
    if (::bind(listenFd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        logError("cannot bind " + tempPath);
        return false;
    }
    // Bound under a hidden name and renamed once listening: whoever sees the device file
    // appear can connect at once.
    if (::listen(listenFd_, 8) != 0 || ::rename(tempPath.c_str(), socketPath_.c_str()) != 0) {
        logError("cannot publish " + socketPath_);
        ::unlink(tempPath.c_str());
        return false;
    }
    socketPublished_ = true;
    if (options_.verbose)
        std::fprintf(stderr, "vorlen-device-sim: serving %s\n", socketPath_.c_str());
    return true;
}

void SimServer::tearDown()
{
    dropClient();
    closeFd(listenFd_);
    if (socketPublished_) {
        ::unlink(socketPath_.c_str());
        ::unlink(lockPath_.c_str());
        socketPublished_ = false;
    }
    closeFd(signalFd_);
    std::fill(savedState_.begin(), savedState_.end(), 0);
}

void SimServer::dropClient()
{
    closeFd(clientFd_);
    assembler_.reset();
}

void SimServer::logFrame(const char *direction, const std::vector<std::uint8_t> &frame) const
{
    if (!options_.verbose)
        return;
    // Protocol frames (id 8) carry key material, PIN digests and registration-code digits:
    // only their head and message id are shown. Service frames are shown whole.
    constexpr std::size_t kProtocolShown = 3 + 4;
    const bool protocol = !frame.empty() && frame[0] == 8;
    const std::size_t shown = protocol ? std::min(frame.size(), kProtocolShown) : frame.size();
    std::string text;
    text.reserve(shown * 3 + 16);
    char hex[4];
    for (std::size_t i = 0; i < shown; ++i) {
        std::snprintf(hex, sizeof hex, " %02x", frame[i]);
        text += hex;
    }
    if (shown < frame.size())
        text += " (rest withheld)";
    std::fprintf(stderr, "vorlen-device-sim: %s %zu bytes:%s\n", direction, frame.size(), text.c_str());
}

bool SimServer::sendReport(const std::uint8_t *report)
{
    for (;;) {
        pollfd p{clientFd_, POLLOUT, 0};
        const int rc = ::poll(&p, 1, kSendTimeoutMs);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
        const ssize_t n = ::send(clientFd_, report, kReport, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return n == static_cast<ssize_t>(kReport);
    }
}

void SimServer::answer(const std::vector<std::uint8_t> &request)
{
    logFrame("received", request);
    if (options_.transportFault == TransportFault::Silent)
        return;
    std::vector<std::uint8_t> reply = model_->handleFrame(request.data(), request.size());
    saveStateIfChanged();
    if (reply.empty())
        return;
    if (reply.size() >= 3) {
        if (options_.transportFault == TransportFault::WrongId) {
            reply[0] ^= 0x01;
        } else if (options_.transportFault == TransportFault::WrongLength) {
            const auto length = static_cast<std::uint16_t>((reply[1] | reply[2] << 8) + 1);
            reply[1] = static_cast<std::uint8_t>(length);
            reply[2] = static_cast<std::uint8_t>(length >> 8);
        }
    }
    std::size_t reports = (reply.size() + kReport - 1) / kReport;
    if (options_.transportFault == TransportFault::Hangup) {
        // Close in the middle: after the first report of a longer answer, or before the
        // only report of a short one.
        reports = reports > 1 ? 1 : 0;
    }
    logFrame("sending", reply);
    std::uint8_t report[kReport];
    bool ok = true;
    for (std::size_t i = 0; ok && i < reports; ++i) {
        std::memset(report, 0, sizeof report);
        const std::size_t n = std::min(kReport, reply.size() - i * kReport);
        std::memcpy(report, reply.data() + i * kReport, n);
        ok = sendReport(report);
    }
    explicit_bzero(report, sizeof report);
    std::fill(reply.begin(), reply.end(), 0);
    if (!ok || options_.transportFault == TransportFault::Hangup)
        dropClient();
}

void SimServer::serveReport(const std::uint8_t *report, std::size_t size)
{
    if (assembler_.push(report, size)) {
        const std::vector<std::uint8_t> request = assembler_.frame();
        answer(request);
        assembler_.reset();
    }
}

int SimServer::run()
{
    if (!setUp()) {
        tearDown();
        return 1;
    }
    for (;;) {
        pollfd fds[2] = {{signalFd_, POLLIN, 0}, {clientFd_ >= 0 ? clientFd_ : listenFd_, POLLIN, 0}};
        const int rc = ::poll(fds, 2, -1);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            logError("poll");
            tearDown();
            return 1;
        }
        if (fds[0].revents) {
            signalfd_siginfo info;
            if (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (options_.verbose)
                    std::fprintf(stderr, "vorlen-device-sim: signal %u, device pulled out\n", info.ssi_signo);
                tearDown();
                return 0;
            }
        }
        if (!fds[1].revents)
            continue;
        if (clientFd_ < 0) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0)
                clientFd_ = fd;
            continue; // EAGAIN and aborted connections: wait for the next one
        }
        std::uint8_t report[kReport + 1];
        const ssize_t n = ::recv(clientFd_, report, sizeof report, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            dropClient(); // the opener closed the device, or the connection failed
            continue;
        }
        serveReport(report, static_cast<std::size_t>(n));
        explicit_bzero(report, sizeof report);
    }
}

} // namespace Vorlen::Emulator
