// Building blocks of device enumeration, shared by enumerateDevicePaths and the
// notification sources so that both name a device by the same interface path.
#pragma once

#include "DeviceGuid.h"

#include <cstdint>
#include <string>
#include <vector>

struct udev_device;

// The interface path of a hidraw device when it carries the interface class property
// VORLEN_INTERFACE_CLASS (with or without braces, any letter case); empty otherwise.
// VORLEN_DEVICE_TYPE (1 or 2) picks the type GUID placed in the path.
std::string hidrawInterfacePath(udev_device *device, const DeviceGuid &interfaceClass);

// Interface path of an emulated device: "sim#" + the socket file name.
std::string simInterfacePath(const std::string &fileName);

// True when `fileName` in `directory` is a device: a socket with a lower-case name
// (paths are compared in lower case, so other names could not be reached again) that a
// server listens on. A socket file left behind by an ended emulator refuses the connect
// and is no device. When `fileId` is given it receives the file's inode, which tells a
// socket published anew under the same name from the one announced before.
bool isSimDeviceFile(const std::string &directory, const std::string &fileName, std::uint64_t *fileId = nullptr);

// Lower-case emulated device paths present in `directory` (live sockets only), in name
// order.
std::vector<std::string> enumerateSimDevicePaths(const std::string &directory);
