// Serves a mocked hidraw node with an emulated device: each report the program writes
// (report number 0 first, as hidraw takes it) goes to the device's vorlen-device-sim
// socket, and each report the device sends comes back as one input report. So every
// emulated device, with its fault modes, can be reached over hidraw.
#pragma once

#include "HidrawNode.h"

#include <atomic>
#include <string>
#include <thread>

namespace VorlenTest {

class SimHidrawBridge {
public:
    explicit SimHidrawBridge(HidrawNode &node);
    // Stops forwarding and disconnects from the device.
    ~SimHidrawBridge();
    SimHidrawBridge(const SimHidrawBridge &) = delete;
    SimHidrawBridge &operator=(const SimHidrawBridge &) = delete;

    // Connects to the socket file of a running vorlen-device-sim; false when it cannot.
    bool connect(const std::string &socketFile);
    // Reports forwarded in each direction so far.
    int reportsToDevice() const { return toDevice_; }
    int reportsFromDevice() const { return fromDevice_; }

private:
    long forward(const Report &written);
    void pump();

    HidrawNode &node_;
    int socket_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread pump_;
    std::atomic<int> toDevice_{0};
    std::atomic<int> fromDevice_{0};
};

} // namespace VorlenTest
