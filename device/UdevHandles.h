// Owning handles for libudev objects: each drops its reference when the owner goes away,
// so a monitor's netlink socket and an enumeration's resources are freed on every path.
#pragma once

#include <libudev.h>

#include <memory>

namespace UdevDetail {

template <typename T, T *(*Unref)(T *)>
struct Unreference {
    void operator()(T *object) const
    {
        if (object)
            Unref(object);
    }
};

} // namespace UdevDetail

using UdevContext = std::unique_ptr<udev, UdevDetail::Unreference<udev, udev_unref>>;
using UdevMonitor = std::unique_ptr<udev_monitor, UdevDetail::Unreference<udev_monitor, udev_monitor_unref>>;
using UdevEnumerate = std::unique_ptr<udev_enumerate, UdevDetail::Unreference<udev_enumerate, udev_enumerate_unref>>;
using UdevDevice = std::unique_ptr<udev_device, UdevDetail::Unreference<udev_device, udev_device_unref>>;
