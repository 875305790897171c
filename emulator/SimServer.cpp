/*
 * Runs one emulated device behind a Unix SOCK_SEQPACKET socket. setUp routes SIGTERM and SIGINT to
 * a signalfd, loads or creates the DeviceModel state, and publishes the socket by binding a hidden
 * name, listening, then renaming it into the device folder. run then polls the signalfd together
 * with either the listening socket or the single client. Each received packet feeds
 * SimFrameAssembler; a complete frame goes to answer, which asks the model, saves any changed
 * state atomically, applies the chosen transport fault and sends the reply back as 64-byte
 * reports. tearDown, reached from run's exits and from the destructor, closes everything and
 * unlinks the socket and lock file once they were published.
 */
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

// Size of every report sent; push also cuts longer received packets to this size.
constexpr std::size_t kReport = 64;
// Applies to each single wait in sendReport, so a retry after EAGAIN starts a fresh 5 seconds.
constexpr int kSendTimeoutMs = 5000;
constexpr std::uint8_t kServerEntryRequest = 16; // frame id of request 16 (one server entry)

using Platform::FileDescriptor;

// "<what>: <strerror(errno)> (errno <n>)" on stderr; errno is left as it was.
void logError(const std::string &what)
{
    // fprintf and strerror may change errno, so it is saved here and restored after printing.
    const int error = errno;
    std::fprintf(stderr, "vorlen-device-sim: %s: %s (errno %d)\n", what.c_str(), std::strerror(error), error);
    errno = error;
}

void logCallError(const char *call, const std::string &object)
{
    logError(std::string(call) + " " + object);
}

// Refuses a path whose characters plus the terminating NUL would not fit sun_path, so a path of
// exactly sizeof sun_path characters fails.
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
    // Returns false also for an overlong path or a failed socket call, so those cases count as not
    // served.
    const FileDescriptor fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        logCallError("socket", path);
        return false;
    }
    // A refused or missing socket is the normal answer here: nobody serves it.
    return ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
}

enum class FileRead { Done, Missing, Failed };

FileRead readWholeFile(const std::string &path, std::vector<std::uint8_t> &bytes)
{
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT)
            return FileRead::Missing;
        logCallError("open", path);
        return FileRead::Failed;
    }
    // Cleared so nothing already in the caller's vector mixes into the result.
    bytes.clear();
    std::uint8_t buffer[4096];
    FileRead result = FileRead::Done;
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            logCallError("read", path);
            // A part of a state file is no state, and it holds key material: wipe it.
            std::fill(bytes.begin(), bytes.end(), 0);
            bytes.clear();
            result = FileRead::Failed;
            break;
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    // The stack buffer still holds the last chunk read.
    explicit_bzero(buffer, sizeof buffer);
    return result;
}

} // namespace

// Example: serial 0x01020304 is 16909060, printed by "%010u" as "0016909060". Any type other than
// 2 takes the type 1 guid.
std::string simSocketName(std::uint32_t serial, int type)
{
    char serialText[16];
    std::snprintf(serialText, sizeof serialText, "%010u", static_cast<unsigned>(serial));
    const DeviceGuid &guid = type == 2 ? kVorlenDeviceType2 : kVorlenDeviceType1;
    return std::string("vorlen-") + serialText + "-{" + guid.toString() + "}";
}

// The first report's bytes 1 and 2 give the little-endian length, and needed_ becomes 3 plus that
// length. Example: head 08 7d 00 announces 125, needed_ 128; the first push takes 64, the second
// takes 64 and completes. A shorter packet still contributes its zero padding, and any bytes after
// the frame's end are dropped.
bool SimFrameAssembler::push(const std::uint8_t *report, std::size_t size)
{
    // A finished frame is kept until the next report arrives, which starts a new one.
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
    // Wiped before clearing because frames can carry protocol data.
    std::fill(frame_.begin(), frame_.end(), 0);
    frame_.clear();
    needed_ = 0;
    complete_ = false;
}

bool writeFileAtomically(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    // The pid in the temp name keeps two processes writing the same path from sharing one temp
    // file.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) {
        logCallError("open", temp);
        return false;
    }
    // The mode given to open only applies to a newly created file and is masked by umask; fchmod
    // forces 0600 on a reused temp file too.
    bool ok = ::fchmod(fd.get(), 0600) == 0;
    if (!ok)
        logCallError("fchmod", temp);
    // Loops over partial writes; a write returning 0 counts as failure so the loop cannot spin.
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            logCallError("write", temp);
            ok = false;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    if (ok && ::fsync(fd.get()) != 0) {
        logCallError("fsync", temp);
        ok = false;
    }
    // Closed here, not by the owner, because a failed close can mean lost data.
    if (::close(fd.release()) != 0 && ok) {
        logCallError("close", temp);
        ok = false;
    }
    // Renamed only after write, fsync and close all succeeded, so path is only ever replaced by
    // complete content.
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        logCallError("rename", temp + " -> " + path);
        ok = false;
    }
    // On any failure the temp file is removed and path is left as it was.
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
    // The model is built from the setup first; a restored state then overrides it. A missing state
    // file keeps this fresh model.
    model_ = std::make_unique<DeviceModel>(options_.setup, Platform::provisioning());
    if (!options_.stateFile.empty()) {
        std::vector<std::uint8_t> state;
        const FileRead read = readWholeFile(options_.stateFile, state);
        if (read == FileRead::Done) {
            const bool restored = model_->restoreState(state);
            std::fill(state.begin(), state.end(), 0);
            if (!restored) {
                std::fprintf(stderr, "vorlen-device-sim: %s is not a device state file\n", options_.stateFile.c_str());
                return false;
            }
        } else if (read == FileRead::Failed) {
            std::fprintf(stderr, "vorlen-device-sim: cannot read %s\n", options_.stateFile.c_str());
            return false;
        }
    }
    // The fault is set after restoring. The save that follows writes the initial state, creating
    // the file when it was missing, because savedState_ is still empty.
    model_->setFault(options_.modelFault);
    saveStateIfChanged();
    return true;
}

void SimServer::saveStateIfChanged()
{
    if (options_.stateFile.empty() || !model_)
        return;
    std::vector<std::uint8_t> state = model_->saveState();
    // Writes only on change. After a failed write savedState_ keeps the old content, so the next
    // call tries again.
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
    if (const int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr); error != 0) {
        errno = error;
        logError("pthread_sigmask");
        return false;
    }
    // Nonblocking so a read after a spurious wakeup returns EAGAIN instead of stalling the loop.
    signalFd_.reset(signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signalFd_.valid()) {
        logError("signalfd");
        return false;
    }

    if (!loadOrCreateState())
        return false;

    // The folder comes from the option, else from a non-empty VORLEN_DEVICE_DIR, else
    // /run/vorlen/devices. Only the last path component is created.
    directory_ = options_.directory;
    if (directory_.empty()) {
        const char *env = std::getenv("VORLEN_DEVICE_DIR");
        directory_ = env && *env ? env : "/run/vorlen/devices";
    }
    if (::mkdir(directory_.c_str(), 0755) != 0 && errno != EEXIST) {
        logCallError("mkdir", directory_);
        return false;
    }

    const std::string name = simSocketName(model_->serial(), model_->type());
    socketPath_ = directory_ + "/" + name;
    lockPath_ = socketPath_ + ".lock";
    sockaddr_un address;
    const std::string tempPath = directory_ + "/.sim-" + std::to_string(::getpid()) + "-" + name;
    // Both names are checked; address is left holding tempPath, which is the one bound.
    if (!fillAddress(address, socketPath_) || !fillAddress(address, tempPath)) {
        std::fprintf(stderr, "vorlen-device-sim: device folder path too long: %s\n", directory_.c_str());
        return false;
    }
    // Only a live listener stops start-up; a stale socket file from a dead server refuses the
    // connect and is replaced by the rename below.
    if (socketIsServed(socketPath_)) {
        std::fprintf(stderr, "vorlen-device-sim: a device is already served at %s\n", socketPath_.c_str());
        return false;
    }

    // The companion lock file exists before the socket appears, so the first opener finds it.
    {
        // Only the file's existence matters here; the descriptor closes at the end of the block.
        const FileDescriptor lockFd(::open(lockPath_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (!lockFd.valid()) {
            logCallError("open", lockPath_);
            return false;
        }
        if (::fchmod(lockFd.get(), 0644) != 0) {
            logCallError("fchmod", lockPath_);
            return false;
        }
    }

    listenFd_.reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listenFd_.valid()) {
        logCallError("socket", tempPath);
        return false;
    }
    ::unlink(tempPath.c_str());
    if (::bind(listenFd_.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        logCallError("bind", tempPath);
        return false;
    }
    // Bound under a hidden name and renamed once listening: whoever sees the device file
    // appear can connect at once.
    if (::listen(listenFd_.get(), 8) != 0) {
        logCallError("listen", tempPath);
        ::unlink(tempPath.c_str());
        return false;
    }
    if (::rename(tempPath.c_str(), socketPath_.c_str()) != 0) {
        logCallError("rename", tempPath + " -> " + socketPath_);
        ::unlink(tempPath.c_str());
        return false;
    }
    // From here on tearDown unlinks the socket and lock files.
    socketPublished_ = true;
    if (options_.verbose)
        std::fprintf(stderr, "vorlen-device-sim: serving %s\n", socketPath_.c_str());
    return true;
}

void SimServer::tearDown()
{
    // Resets plus the cleared flag make a second call harmless, as when run's own tearDown is
    // followed by the destructor.
    dropClient();
    listenFd_.reset();
    if (socketPublished_) {
        ::unlink(socketPath_.c_str());
        ::unlink(lockPath_.c_str());
        socketPublished_ = false;
    }
    signalFd_.reset();
    std::fill(savedState_.begin(), savedState_.end(), 0);
}

void SimServer::dropClient()
{
    // Dropping the client also discards any half-built frame, so the next connection starts clean.
    clientFd_.reset();
    assembler_.reset();
}

void SimServer::logClientError(const char *call) const
{
    if (options_.verbose)
        logCallError(call, "client");
}

void SimServer::logClientError(const char *call, const char *what) const
{
    if (options_.verbose)
        std::fprintf(stderr, "vorlen-device-sim: %s client: %s\n", call, what);
}

void SimServer::logFrame(const char *direction, const std::vector<std::uint8_t> &frame) const
{
    if (!options_.verbose)
        return;
    // Protocol frames (id 8) carry key material, PIN digests and registration-code digits:
    // only their head and message id are shown. Service frames are shown whole.
    constexpr std::size_t kProtocolShown = 3 + 4;
    // Example: a 200-byte frame with id 8 prints its first 7 bytes, then "(rest withheld)".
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

// Waits up to 5 s for writability, then sends one nonblocking 64-byte packet; EAGAIN goes back to
// the wait. True only when all 64 bytes went out.
bool SimServer::sendReport(const std::uint8_t *report)
{
    for (;;) {
        pollfd p{clientFd_.get(), POLLOUT, 0};
        const int rc = ::poll(&p, 1, kSendTimeoutMs);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0) {
            logClientError("poll");
            return false;
        }
        if (rc == 0) {
            logClientError("poll", "timed out");
            return false;
        }
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            logClientError("poll", "connection closed");
            return false;
        }
        const ssize_t n = ::send(clientFd_.get(), report, kReport, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            logClientError("send");
        else if (n != static_cast<ssize_t>(kReport))
            logClientError("send", "short write");
        return n == static_cast<ssize_t>(kReport);
    }
}

void SimServer::answer(const std::vector<std::uint8_t> &request)
{
    logFrame("received", request);
    // Silent keeps the connection open and reads on, but answers nothing.
    if (options_.transportFault == TransportFault::Silent)
        return;
    // entryLost_ is never reset, not even by dropClient, so only the first id-16 request in the
    // server's lifetime is lost, before the model sees it.
    if (options_.transportFault == TransportFault::LostEntry && !entryLost_ && !request.empty() &&
        request[0] == kServerEntryRequest) {
        entryLost_ = true;
        dropClient();
        return;
    }
    // State is saved before sending, so a change reaches the file even if sending then fails.
    std::vector<std::uint8_t> reply = model_->handleFrame(request.data(), request.size());
    saveStateIfChanged();
    // An empty reply sends nothing and keeps the connection.
    if (reply.empty())
        return;
    // The head faults need a full three-byte head to change.
    if (reply.size() >= 3) {
        if (options_.transportFault == TransportFault::WrongId) {
            // Flips the low bit: id 8 becomes 9, and 9 becomes 8.
            reply[0] ^= 0x01;
        } else if (options_.transportFault == TransportFault::WrongLength
                   || options_.transportFault == TransportFault::ShortLength) {
            const int change = options_.transportFault == TransportFault::WrongLength ? 1 : -1;
            // Wraps in 16 bits: an announced length of 0 under ShortLength becomes 0xffff.
            const auto length = static_cast<std::uint16_t>((reply[1] | reply[2] << 8) + change);
            reply[1] = static_cast<std::uint8_t>(length);
            reply[2] = static_cast<std::uint8_t>(length >> 8);
        }
    }
    // Rounded up: a 130-byte reply takes 3 reports, the last carrying 2 bytes and zero padding.
    // Under Hangup, 130 bytes send 1 report and a 60-byte reply sends none.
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
    // Hangup always drops the client, even when every chosen report was sent.
    if (!ok || options_.transportFault == TransportFault::Hangup)
        dropClient();
}

void SimServer::serveReport(const std::uint8_t *report, std::size_t size)
{
    if (assembler_.push(report, size)) {
        // Copied, not referenced, because answer may call dropClient, which resets the assembler
        // and clears the frame it holds.
        const std::vector<std::uint8_t> request = assembler_.frame();
        answer(request);
        // Wipes the assembled frame; harmless when dropClient already reset it.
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
        // With a client connected the listening socket is not polled, so new connections wait
        // until the client leaves.
        pollfd fds[2] = {{signalFd_.get(), POLLIN, 0}, {clientFd_.valid() ? clientFd_.get() : listenFd_.get(), POLLIN, 0}};
        const int rc = ::poll(fds, 2, -1);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            logError("poll");
            tearDown();
            return 1;
        }
        // The signalfd is checked first, so a pending signal ends serving before any client work.
        if (fds[0].revents) {
            signalfd_siginfo info;
            const ssize_t n = ::read(signalFd_.get(), &info, sizeof info);
            // Any whole siginfo read ends serving with status 0.
            if (n == static_cast<ssize_t>(sizeof info)) {
                if (options_.verbose)
                    std::fprintf(stderr, "vorlen-device-sim: signal %u, device pulled out\n", info.ssi_signo);
                tearDown();
                return 0;
            }
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                logError("read signalfd");
        }
        if (!fds[1].revents)
            continue;
        if (!clientFd_.valid()) {
            clientFd_.reset(::accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            // EAGAIN and aborted connections: wait for the next one.
            if (!clientFd_.valid() && errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
                logClientError("accept4");
            continue;
        }
        // One byte larger than a report. SOCK_SEQPACKET drops whatever a packet holds beyond the
        // buffer, and push keeps only the first 64 bytes.
        std::uint8_t report[kReport + 1];
        const ssize_t n = ::recv(clientFd_.get(), report, sizeof report, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // n of 0 means the peer closed the connection.
        if (n <= 0) {
            if (n < 0)
                logClientError("recv");
            dropClient(); // the opener closed the device, or the connection failed
            continue;
        }
        serveReport(report, static_cast<std::size_t>(n));
        // The buffer may hold request data, so it is wiped after each packet.
        explicit_bzero(report, sizeof report);
    }
}

} // namespace Vorlen::Emulator
