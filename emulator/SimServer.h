// The socket server of vorlen-device-sim: one DeviceModel behind a SOCK_SEQPACKET socket in
// the device folder, one 64-byte report per packet, one client at a time.
#pragma once

#include "DeviceModel.h"
#include "FileDescriptor.h"
#include "SimOptions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vorlen::Emulator {

// Socket file name of a device: "vorlen-<ten-digit serial>-{<type guid>}", lower case.
std::string simSocketName(std::uint32_t serial, int type);

// Rebuilds request frames from the reports of one connection: the head of the first
// report tells the frame's length, the following reports complete it.
class SimFrameAssembler {
public:
    // Takes one report (up to 64 bytes, shorter ones read as zero-padded). True when it
    // completed a frame, which frame() then holds until the next push or reset.
    bool push(const std::uint8_t *report, std::size_t size);
    const std::vector<std::uint8_t> &frame() const { return frame_; }
    void reset();

private:
    std::vector<std::uint8_t> frame_;
    std::size_t needed_ = 0; // bytes of the frame still missing
    bool complete_ = false;
};

// Writes bytes to a temporary file beside `path` (mode 0600), syncs it and renames it
// over `path`, so a reader finds the old or the new content, never a part.
bool writeFileAtomically(const std::string &path, const std::vector<std::uint8_t> &bytes);

class SimServer {
public:
    explicit SimServer(SimOptions options);
    ~SimServer();

    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    // Serves until SIGTERM or SIGINT; returns the exit status (0, or 1 when the device
    // could not be set up). The two signals must be blocked by the caller before any
    // thread starts; run() takes them through a signalfd.
    int run();

private:
    bool setUp();
    void tearDown();
    bool loadOrCreateState();
    void saveStateIfChanged();
    void serveReport(const std::uint8_t *report, std::size_t size);
    void answer(const std::vector<std::uint8_t> &request);
    bool sendReport(const std::uint8_t *report);
    void dropClient();
    void logFrame(const char *direction, const std::vector<std::uint8_t> &frame) const;
    // A failed call on the client connection: the opener may have gone, so it is shown in
    // verbose mode only.
    void logClientError(const char *call) const;
    void logClientError(const char *call, const char *what) const;

    SimOptions options_;
    std::unique_ptr<DeviceModel> model_;
    std::vector<std::uint8_t> savedState_;
    SimFrameAssembler assembler_;
    std::string directory_;
    std::string socketPath_;
    std::string lockPath_;
    Platform::FileDescriptor signalFd_;
    Platform::FileDescriptor listenFd_;
    Platform::FileDescriptor clientFd_;
    bool socketPublished_ = false;
    bool entryLost_ = false; // the lost-entry fault has dropped its one request
};

} // namespace Vorlen::Emulator
