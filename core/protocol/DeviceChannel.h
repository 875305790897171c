// The report channel of one open device, as the device operations use it. The device
// library implements it over a real or emulated device; tests implement it over an
// in-process device model. A channel is opened for one operation and closed with it.
#pragma once

#include "SecretBytes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace Vorlen::Core::AuthenticationServer {

class DeviceChannel {
public:
    virtual ~DeviceChannel() = default;

    // The interface path of the device, for log lines and error details.
    virtual const std::string &path() const = 0;

    // Sends one record (id byte, 16-bit length, message); false when it did not go out whole.
    virtual bool sendRecord(std::span<const std::uint8_t> record) = 0;

    // Receives one record of at most `expected` bytes (head included) into `record`: as
    // many bytes as arrived up to the end the head announces. False on a timeout or a
    // broken channel; each report waits at most the channel's own deadline.
    virtual bool receiveRecord(std::size_t expected, SecretBytes &record) = 0;

    // The serial number from the device's information record; nullopt when the device
    // does not answer the request with one.
    virtual std::optional<std::uint32_t> readSerialNumber() = 0;

    // Hands the device today's local date and time (it keys the protocol with the date).
    virtual bool sendDate() = 0;
};

// Opens the channel of the device at an interface path for one operation; null when the
// device cannot be opened (absent, held by another opener, access refused). For a device
// that is present but held by another opener it also sets `busy` (left false otherwise).
using ChannelOpener = std::function<std::unique_ptr<DeviceChannel>(const std::string &path, bool &busy)>;

} // namespace Vorlen::Core::AuthenticationServer
