// One Vorlen device reached through its interface path: exclusive open, 64-byte reports
// with a 5000 ms limit each, and the frame rules built on them.
//
// Interface paths are lower case and name the backend:
//   "hidraw#<device node>#{<type guid>}"   a real device behind a hidraw node
//   "sim#<socket file name>"                an emulated device: a SOCK_SEQPACKET socket in
//                                           the device folder ($VORLEN_DEVICE_DIR, default
//                                           /run/vorlen/devices)
#pragma once

#include "DeviceGuid.h"
#include "FileDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::size_t kReportSize = 64;
inline constexpr int kReportTimeoutMs = 5000;

// Access rights for open(); every exchange needs both, and every caller asks for both.
enum DeviceAccess : unsigned {
    DeviceRead = 1u,
    DeviceWrite = 2u,
    DeviceReadWrite = DeviceRead | DeviceWrite,
};

// Folder of the emulated devices: $VORLEN_DEVICE_DIR, else /run/vorlen/devices.
std::string simDeviceDirectory();

// Paths of all present devices of the class, hidraw devices first, then emulated ones;
// empty when there are none or the system refuses the query.
std::vector<std::string> enumerateDevicePaths(const DeviceGuid &interfaceClass);

// Whether the device at path is present but held by another opener: its exclusive lock is
// taken. This tells a busy device from an absent or broken one after open() failed. It
// neither takes the lock nor creates anything.
bool isDeviceHeld(const std::string &path);

class VorlenDevice {
public:
    explicit VorlenDevice(std::string path);
    ~VorlenDevice();

    VorlenDevice(const VorlenDevice &) = delete;
    VorlenDevice &operator=(const VorlenDevice &) = delete;

    // Opens the device for exclusive use (closing first when open). False when the path
    // names no present device, another opener holds it, or access is refused.
    bool open(unsigned desiredAccess = DeviceReadWrite);
    // After a failed open: true when the device is present but another opener (this
    // program's or another's) holds it, as opposed to absent or refused.
    bool heldElsewhere() const { return heldElsewhere_; }
    // Closes when open; the object is closed afterwards in every case.
    void close();
    bool isOpen() const { return fd_.valid(); }

    // Sends frame (its first `length` bytes; 0 = all of it) as 64-byte reports, the last
    // one zero-padded. On failure *sent holds the bytes of the reports that went out.
    bool send(const std::vector<std::uint8_t> &frame, std::size_t length = 0, std::size_t *sent = nullptr);
    // Receives one frame of at most `expected` bytes (0 = 64). The frame is reset to
    // `expected` zero bytes first; reading stops at the end of the frame announced by the
    // first report. On failure *received holds the bytes copied so far.
    bool receive(std::vector<std::uint8_t> &frame, std::size_t expected = 0, std::size_t *received = nullptr);

    std::string path() const { return path_; }

    // How long one report may take to go out or come in (default kReportTimeoutMs).
    void setReportTimeout(int milliseconds) { reportTimeoutMs_ = milliseconds; }
    int reportTimeout() const { return reportTimeoutMs_; }

    // The raw layer under send/receive, public for the protocol code that needs it.
    bool sendFrame(const std::uint8_t *data, std::size_t count, std::size_t *sent);
    bool receiveFrame(std::uint8_t *buffer, std::size_t count, std::size_t *received);
    bool writeReport(const std::uint8_t report[kReportSize], std::size_t *transferred);
    bool readReport(std::uint8_t report[kReportSize], std::size_t *transferred);

private:
    enum class Backend { None, Hidraw, Sim };

    bool openHidraw(const std::string &node, unsigned access);
    bool openSim(const std::string &socketPath, unsigned access);
    // Waits until `deadline` (monotonic ms) for `events` on fd; false on timeout or error.
    bool waitReady(int fd, short events, long long deadline) const;

    // flock's refusal of the exclusive lock; any other failure is logged by the caller.
    bool lockExclusive(int fd, const std::string &what);

    Vorlen::Platform::FileDescriptor fd_;
    bool heldElsewhere_ = false;
    Vorlen::Platform::FileDescriptor lockFd_; // the held .lock companion of an emulated device
    Backend backend_ = Backend::None;
    std::string path_;
    int reportTimeoutMs_ = kReportTimeoutMs;
};
