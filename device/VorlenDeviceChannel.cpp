/*
 * Adapts one VorlenDevice to the DeviceChannel interface of the device operations: protocol
 * records go out and come back as device frames, and the serial-number and date requests go
 * through the request helpers. A channel is only made through open(), which returns null unless
 * the device opened for reading and writing, so every other method runs on an open device.
 */
#include "VorlenDeviceChannel.h"

#include "DeviceRequests.h"

using Vorlen::Core::AuthenticationServer::ChannelOpener;
using Vorlen::Core::AuthenticationServer::DeviceChannel;
using Vorlen::Core::AuthenticationServer::SecretBytes;

namespace {
// Serial number of an information record that carries none; readSerialNumber turns it into an
// empty optional.
constexpr std::uint32_t kNoSerialNumber = 0xFFFFFFFF;
}

VorlenDeviceChannel::VorlenDeviceChannel(const std::string &path)
    : path_(path)
    , device_(path)
{
}

std::unique_ptr<VorlenDeviceChannel> VorlenDeviceChannel::open(const std::string &path, int reportTimeoutMs, bool *busy)
{
    std::unique_ptr<VorlenDeviceChannel> channel(new VorlenDeviceChannel(path));
    channel->device_.setReportTimeout(reportTimeoutMs);
    // On failure busy is written only when the caller passed a pointer, and the unique_ptr frees
    // the half-built channel.
    if (!channel->device_.open(DeviceReadWrite)) {
        if (busy)
            *busy = channel->device_.heldElsewhere();
        return nullptr;
    }
    return channel;
}

ChannelOpener VorlenDeviceChannel::opener(int reportTimeoutMs)
{
    // The timeout is captured by value, so every device opened through this opener gets the
    // deadline fixed when opener() was called.
    return [reportTimeoutMs](const std::string &path, bool &busy) -> std::unique_ptr<DeviceChannel> {
        return open(path, reportTimeoutMs, &busy);
    };
}

bool VorlenDeviceChannel::sendRecord(std::span<const std::uint8_t> record)
{
    std::size_t sent = 0;
    return device_.sendFrame(record.data(), record.size(), &sent);
}

bool VorlenDeviceChannel::receiveRecord(std::size_t expected, SecretBytes &record)
{
    // Zero asks for one report's worth of bytes.
    if (expected == 0)
        expected = kReportSize;
    record.assign(expected, 0);
    std::size_t received = 0;
    const bool ok = device_.receiveFrame(record.data(), expected, &received);
    // The buffer is cut to the bytes actually received, and emptied on failure so no zero padding
    // is taken for data.
    record.resize(ok ? received : 0);
    return ok;
}

std::optional<std::uint32_t> VorlenDeviceChannel::readSerialNumber()
{
    const DeviceInfoRecord info = requestDeviceInfo(device_);
    if (info.serialNumber == kNoSerialNumber)
        return std::nullopt;
    return info.serialNumber;
}

bool VorlenDeviceChannel::sendDate()
{
    // A default-constructed answer is the failure value; any other answer counts as the date
    // delivered.
    return !(sendDateTime(device_) == DeviceAnswer{});
}
