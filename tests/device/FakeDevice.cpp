/*
 * Plays a scripted device for tests. The constructor binds and listens on a sequenced-packet Unix
 * socket in the given folder, then starts a thread running serve(). serve() handles one client at
 * a time: it records each request, passes it to the handler and sends back the reports the handler
 * returns. The destructor wakes that thread through a pipe, joins it and removes the socket file.
 * received(), idle() and connections() read, under the same mutex, the state that serve() updates.
 */
#include "FakeDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace VorlenTest {

// The frame is the id, then the length low byte first, then the data, cut into 64-byte reports
// with the last one zero-padded. For example, 100 data bytes make a 103-byte frame, which becomes
// two reports: the second holds 39 bytes and then 25 zeros.
std::vector<Report> frameReports(std::uint8_t id, std::uint16_t length, const std::vector<std::uint8_t> &data)
{
    std::vector<std::uint8_t> frame{id, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
    frame.insert(frame.end(), data.begin(), data.end());
    std::vector<Report> reports;
    // Empty data still yields one report, because the frame always has the three header bytes.
    for (std::size_t offset = 0; offset < frame.size(); offset += 64) {
        Report r{};
        std::copy_n(frame.begin() + offset, std::min<std::size_t>(64, frame.size() - offset), r.begin());
        reports.push_back(r);
    }
    return reports;
}

FakeReply frameReply(std::uint8_t id, const std::vector<std::uint8_t> &data)
{
    return {frameReports(id, static_cast<std::uint16_t>(data.size()), data), false};
}

FakeDevice::FakeDevice(const std::string &directory, const std::string &name, Handler handler)
    : socketPath_(directory + "/" + name)
    , name_(name)
    , handler_(std::move(handler))
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, so a path exactly as long as the array is
    // rejected too.
    if (socketPath_.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    listenFd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // The socket, the pipe, bind and listen are tried in that order, and any failure throws before
    // the thread exists.
    if (listenFd_ < 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0
        || ::bind(listenFd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listenFd_, 8) != 0)
        throw std::runtime_error("cannot set up the fake device");
    thread_ = std::thread([this] { serve(); });
}

FakeDevice::~FakeDevice()
{
    const char stop = 1;
    // The stop byte makes the pipe readable; serve() checks it before any other event and leaves
    // its loop.
    if (::write(stopPipe_[1], &stop, 1) != 1)
        ADD_FAILURE() << "cannot stop the fake device";
    if (thread_.joinable())
        thread_.join();
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    ::unlink(socketPath_.c_str());
}

std::vector<Report> FakeDevice::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

bool FakeDevice::idle() const
{
    std::lock_guard lock(mutex_);
    return !clientOpen_;
}

int FakeDevice::connections() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

void FakeDevice::serve()
{
    int client = -1;
    for (;;) {
        // With no client, only the listening socket is polled. Further connections wait in the
        // listen backlog until the current client is closed.
        pollfd fds[2] = {{stopPipe_[0], POLLIN, 0}, {client >= 0 ? client : listenFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // A stop request wins over pending client data.
        if (fds[0].revents)
            break;
        if (client < 0) {
            // Each accept attempt is counted, even a failed one, which then leaves clientOpen_
            // false.
            client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard lock(mutex_);
            ++connections_;
            clientOpen_ = client >= 0;
            continue;
        }
        Report request{};
        // Each recv takes one packet. A shorter packet leaves the rest of the zero-initialised
        // request as zeros, and a longer one is cut to 64 bytes.
        const ssize_t n = ::recv(client, request.data(), request.size(), 0);
        if (n <= 0) {
            ::close(client);
            client = -1;
            std::lock_guard lock(mutex_);
            clientOpen_ = false;
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            // The request is recorded before the handler runs, and the handler then runs outside
            // the mutex.
            received_.push_back(request);
        }
        const FakeReply reply = handler_(request);
        for (const Report &r : reply.reports)
            if (::send(client, r.data(), r.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(r.size()))
                break;
        // After a hang-up the loop goes back to accepting the next connection.
        if (reply.hangUp) {
            ::close(client);
            client = -1;
            std::lock_guard lock(mutex_);
            clientOpen_ = false;
        }
    }
    if (client >= 0)
        ::close(client);
}

} // namespace VorlenTest
