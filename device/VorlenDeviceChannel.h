// The device operations' channel over one VorlenDevice (hidraw or emulated): protocol
// records as frames of 64-byte reports, and the two service requests of an access run.
#pragma once

#include "DeviceChannel.h"
#include "VorlenDevice.h"

#include <memory>
#include <string>

class VorlenDeviceChannel : public Vorlen::Core::AuthenticationServer::DeviceChannel {
public:
    // Opens the device at path for exclusive use with the given report deadline; null when
    // it cannot be opened, and then *busy (when given) tells whether another opener holds it.
    static std::unique_ptr<VorlenDeviceChannel> open(const std::string &path, int reportTimeoutMs = kReportTimeoutMs,
                                                     bool *busy = nullptr);

    // An opener for the operations that opens every device with the given report deadline.
    static Vorlen::Core::AuthenticationServer::ChannelOpener opener(int reportTimeoutMs = kReportTimeoutMs);

    const std::string &path() const override { return path_; }
    bool sendRecord(std::span<const std::uint8_t> record) override;
    bool receiveRecord(std::size_t expected, Vorlen::Core::AuthenticationServer::SecretBytes &record) override;
    std::optional<std::uint32_t> readSerialNumber() override;
    bool sendDate() override;

private:
    explicit VorlenDeviceChannel(const std::string &path);

    std::string path_;
    VorlenDevice device_;
};
