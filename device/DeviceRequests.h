// The service requests the program sends outside the cryptographic protocol. None of them
// throws or logs: each returns its documented default when the device does not answer as
// expected.
//
// The path forms open their own VorlenDevice for the one exchange and close it again. The
// forms over an open VorlenDevice leave it open (a worker that holds the device for a
// whole protocol run uses them); they fail with the default when it is not open.
#pragma once

#include "DeviceMessage.h"
#include "VorlenDevice.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

// Request 23: the information record, or the no-information record.
DeviceInfoRecord requestDeviceInfo(const std::string &path);
DeviceInfoRecord requestDeviceInfo(VorlenDevice &device);

// Request 16: entry `index` of the device's server list, or the default entry.
AuthServerEntry requestAuthServerEntry(const std::string &path, std::uint32_t index);
// The same entry, or nothing when the device could not be opened or gave no valid answer.
std::optional<AuthServerEntry> readAuthServerEntry(const std::string &path, std::uint32_t index);
std::optional<AuthServerEntry> readAuthServerEntry(VorlenDevice &device, std::uint32_t index);
AuthServerEntry requestAuthServerEntry(VorlenDevice &device, std::uint32_t index);

// Request 25 with the first 32 bytes of `bytes` (missing bytes zero); {0, 0} on failure.
DeviceAnswer sendRandomBytes(const std::string &path, const std::vector<std::uint8_t> &bytes);
DeviceAnswer sendRandomBytes(VorlenDevice &device, const std::vector<std::uint8_t> &bytes);

// Request 21 with the current local time (or the time given); {0, 0} on failure.
DeviceAnswer sendDateTime(const std::string &path);
DeviceAnswer sendDateTime(VorlenDevice &device);
DeviceAnswer sendDateTime(VorlenDevice &device, const std::tm &localTime);

// Request 33 with one byte; the answer's data byte 0, 0xFF on failure.
std::uint8_t sendModeByte(const std::string &path, std::uint8_t value);
std::uint8_t sendModeByte(VorlenDevice &device, std::uint8_t value);
