#include "VorlenDeviceNotification.h"
#include "DeviceEnumeration.h"
#include "SystemCallLog.h"
#include "UdevHandles.h"
#include "VorlenDevice.h"

#include "FileDescriptor.h"

#include <QSocketNotifier>

#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

using Vorlen::Platform::FileDescriptor;

struct VorlenDeviceNotification::Impl {
    // The notifiers are declared after the handles they watch, so they go first.
    UdevContext context;
    UdevMonitor monitor; // owns the netlink socket
    std::unique_ptr<QSocketNotifier> udevNotifier;
    std::map<std::string, std::string> hidrawPaths; // device node -> announced path

    FileDescriptor inotifyFd;
    std::string simDirectory;
    std::unique_ptr<QSocketNotifier> inotifyNotifier;
    // Sockets present or announced, with the inode each was announced under: a socket
    // published anew under a known name (an emulator restarted) is a new device.
    std::map<std::string, std::uint64_t> simNames;

    bool setUpUdev()
    {
        context.reset(udev_new());
        if (!context) {
            logCallFailure("udev_new", "hidraw", errno);
            return false;
        }
        monitor.reset(udev_monitor_new_from_netlink(context.get(), "udev"));
        if (!monitor) {
            logCallFailure("udev_monitor_new_from_netlink", "udev", errno);
            return false;
        }
        // libudev returns negative error numbers.
        if (const int rc = udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw", nullptr); rc < 0) {
            logCallFailure("udev_monitor_filter_add_match_subsystem_devtype", "hidraw", -rc);
            return false;
        }
        if (const int rc = udev_monitor_enable_receiving(monitor.get()); rc < 0) {
            logCallFailure("udev_monitor_enable_receiving", "hidraw", -rc);
            return false;
        }
        const int fd = udev_monitor_get_fd(monitor.get());
        if (fd < 0) {
            logCallFailure("udev_monitor_get_fd", "hidraw", -fd);
            return false;
        }
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
            logCallFailure("fcntl", "udev monitor", errno);
            return false;
        }
        return true;
    }

    // Drops the monitor when it could not be set up; nothing is left open.
    void dropUdev()
    {
        udevNotifier.reset();
        monitor.reset();
        context.reset();
    }

    int folderWatch = -1; // the device folder, while it exists
    int parentWatch = -1; // its parent, while the folder is missing

    bool setUpInotify()
    {
        simDirectory = simDeviceDirectory();
        while (simDirectory.size() > 1 && simDirectory.back() == '/')
            simDirectory.pop_back();
        inotifyFd.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!inotifyFd.valid()) {
            logCallFailure("inotify_init1", simDirectory, errno);
            return false;
        }
        if (watchFolder())
            return true;
        // The folder may be created later (the emulator makes it): wait for it in its parent.
        return errno == ENOENT && watchParent();
    }

    // Watches the device folder; devices already in it are taken as present.
    bool watchFolder()
    {
        folderWatch = inotify_add_watch(inotifyFd.get(), simDirectory.c_str(),
                                        IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        if (folderWatch < 0) {
            const int error = errno; // the caller looks at it
            logCallFailure("inotify_add_watch", simDirectory, error);
            errno = error;
            return false;
        }
        if (parentWatch >= 0) {
            removeWatch(parentWatch);
            parentWatch = -1;
        }
        return true;
    }

    bool watchParent()
    {
        const auto slash = simDirectory.rfind('/');
        const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : simDirectory.substr(0, slash);
        parentWatch = inotify_add_watch(inotifyFd.get(), parent.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        if (parentWatch < 0) {
            logCallFailure("inotify_add_watch", parent, errno);
            return false;
        }
        return true;
    }

    void removeWatch(int watch)
    {
        // A watch whose object is gone was dropped by the kernel already (EINVAL).
        if (inotify_rm_watch(inotifyFd.get(), watch) != 0 && errno != EINVAL)
            logCallFailure("inotify_rm_watch", simDirectory, errno);
    }

    std::string folderName() const
    {
        const auto slash = simDirectory.rfind('/');
        return slash == std::string::npos ? simDirectory : simDirectory.substr(slash + 1);
    }
};

VorlenDeviceNotification::VorlenDeviceNotification(const DeviceGuid &interfaceClass, QObject *parent)
    : QObject(parent)
    , interfaceClass_(interfaceClass)
    , pimpl(std::make_shared<Impl>())
{
    Impl &d = *pimpl;
    if (d.setUpUdev()) {
        d.udevNotifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(d.monitor.get()), QSocketNotifier::Read);
        connect(d.udevNotifier.get(), &QSocketNotifier::activated, this, [this] {
            Impl &d = *pimpl;
            while (const UdevDevice device{udev_monitor_receive_device(d.monitor.get())}) {
                const char *action = udev_device_get_action(device.get());
                const char *node = udev_device_get_devnode(device.get());
                const std::string nodeText = node ? node : "";
                if (action && std::string(action) == "add") {
                    const std::string path = hidrawInterfacePath(device.get(), interfaceClass_);
                    if (!path.empty()) {
                        d.hidrawPaths[nodeText] = path;
                        emit arrival(path);
                    }
                } else if (action && std::string(action) == "remove") {
                    // Removal events may lack the rule's properties: use the announced path.
                    std::string path;
                    const auto it = d.hidrawPaths.find(nodeText);
                    if (it != d.hidrawPaths.end()) {
                        path = it->second;
                        d.hidrawPaths.erase(it);
                    } else {
                        path = hidrawInterfacePath(device.get(), interfaceClass_);
                    }
                    if (!path.empty())
                        emit removal(path);
                }
            }
        });
    } else {
        d.dropUdev();
    }

    // Emulated devices belong to the Vorlen class only.
    const bool simWatched = interfaceClass.toString() == kVorlenInterfaceClass.toString() && d.setUpInotify();
    if (simWatched) {
        // Devices already present can leave before they were ever announced.
        if (d.folderWatch >= 0) {
            for (const std::string &path : enumerateSimDevicePaths(d.simDirectory)) {
                const std::string name = path.substr(4); // after "sim#"
                std::uint64_t id = 0;
                if (isSimDeviceFile(d.simDirectory, name, &id))
                    d.simNames[name] = id;
            }
        }
        d.inotifyNotifier = std::make_unique<QSocketNotifier>(d.inotifyFd.get(), QSocketNotifier::Read);
        connect(d.inotifyNotifier.get(), &QSocketNotifier::activated, this, [this] { readInotify(); });
    } else {
        d.inotifyFd.reset();
    }

    if (!d.udevNotifier && !d.inotifyNotifier)
        throw std::logic_error("RegisterDeviceNotification failed!");
}

VorlenDeviceNotification::~VorlenDeviceNotification() = default;

void VorlenDeviceNotification::simFileAppeared(const std::string &name)
{
    Impl &d = *pimpl;
    std::uint64_t id = 0;
    const bool live = isSimDeviceFile(d.simDirectory, name, &id);
    const auto known = d.simNames.find(name);
    if (known != d.simNames.end()) {
        if (live && known->second == id)
            return; // the device already announced
        // Replaced under the same name (or by a file that is no device): the device that
        // was announced is gone.
        d.simNames.erase(known);
        emit removal(simInterfacePath(name));
    }
    if (live) {
        d.simNames[name] = id;
        emit arrival(simInterfacePath(name));
    }
}

void VorlenDeviceNotification::readInotify()
{
    Impl &d = *pimpl;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(d.inotifyFd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            logCallFailure("read", d.simDirectory, errno);
        if (n <= 0)
            return; // drained (EAGAIN) or failed
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            offset += sizeof(inotify_event) + event->len;
            if (event->wd == d.parentWatch && d.parentWatch >= 0) {
                // The device folder appeared: watch it and announce what is already in it.
                if (event->len > 0 && std::string(event->name) == d.folderName() && d.watchFolder()) {
                    for (const std::string &path : enumerateSimDevicePaths(d.simDirectory))
                        simFileAppeared(path.substr(4)); // after "sim#"
                }
                continue;
            }
            if (event->wd != d.folderWatch || d.folderWatch < 0)
                continue; // a watch already given up
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                // The folder itself went away: every device in it is gone. Wait for a new one.
                d.removeWatch(d.folderWatch);
                d.folderWatch = -1;
                const std::map<std::string, std::uint64_t> gone = std::move(d.simNames);
                d.simNames.clear();
                for (const auto &[name, id] : gone)
                    emit removal(simInterfacePath(name));
                d.watchParent();
                continue;
            }
            if (event->len == 0)
                continue;
            const std::string name(event->name); // NUL-terminated within len
            if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                simFileAppeared(name);
            } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                if (d.simNames.erase(name) > 0)
                    emit removal(simInterfacePath(name));
            }
        }
    }
}
