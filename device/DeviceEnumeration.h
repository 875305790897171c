// Building blocks of device enumeration, shared by enumerateDevicePaths and the
// notification sources so that both name a device by the same interface path.
#pragma once

#include "DeviceGuid.h"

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
// (paths are compared in lower case, so other names could not be reached again).
bool isSimDeviceFile(const std::string &directory, const std::string &fileName);

// Lower-case emulated device paths present in `directory`, in name order.
std::vector<std::string> enumerateSimDevicePaths(const std::string &directory);
