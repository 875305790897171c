// A scripted device on the socket backend: listens in a folder, accepts one connection
// after another and answers each 64-byte report it receives through a handler. Runs on its
// own thread until destroyed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VorlenTest {

using Report = std::array<std::uint8_t, 64>;

struct FakeReply {
    std::vector<Report> reports; // sent in order; none = the device stays silent
    bool hangUp = false;         // close the connection after sending the reports
};

// The reports of a frame [id][length][data], whatever length says about the data.
std::vector<Report> frameReports(std::uint8_t id, std::uint16_t length, const std::vector<std::uint8_t> &data);
// Reply carrying one frame whose length field matches its data.
FakeReply frameReply(std::uint8_t id, const std::vector<std::uint8_t> &data);

class FakeDevice {
public:
    using Handler = std::function<FakeReply(const Report &request)>;

    // Binds `directory`/`name` (a socket) and starts serving.
    FakeDevice(const std::string &directory, const std::string &name, Handler handler);
    ~FakeDevice();

    FakeDevice(const FakeDevice &) = delete;
    FakeDevice &operator=(const FakeDevice &) = delete;

    // The interface path the device is opened by.
    std::string path() const { return "sim#" + name_; }
    // Every report received so far, in order.
    std::vector<Report> received() const;
    int connections() const;
    // True while no connection is being served.
    bool idle() const;

private:
    void serve();

    std::string socketPath_;
    std::string name_;
    Handler handler_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::vector<Report> received_;
    int connections_ = 0;
    bool clientOpen_ = false;
    std::thread thread_;
};

} // namespace VorlenTest
