#include "DeviceEnumeration.h"

#include "SeqpacketConnect.h"
#include "SystemCallLog.h"
#include "UdevHandles.h"
#include "VorlenDevice.h"

#include "FileDescriptor.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace {

std::string normalisedGuid(std::string text)
{
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, text.size() - 2);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::vector<std::string> enumerateHidrawPaths(const DeviceGuid &interfaceClass)
{
    std::vector<std::string> paths;
    const UdevContext context(udev_new());
    if (!context) {
        logCallFailure("udev_new", "hidraw", errno);
        return paths;
    }
    const UdevEnumerate enumerate(udev_enumerate_new(context.get()));
    if (!enumerate) {
        logCallFailure("udev_enumerate_new", "hidraw", errno);
        return paths;
    }
    // libudev returns negative error numbers.
    if (const int rc = udev_enumerate_add_match_subsystem(enumerate.get(), "hidraw"); rc < 0) {
        logCallFailure("udev_enumerate_add_match_subsystem", "hidraw", -rc);
        return paths;
    }
    if (const int rc = udev_enumerate_scan_devices(enumerate.get()); rc < 0) {
        logCallFailure("udev_enumerate_scan_devices", "hidraw", -rc);
        return paths;
    }
    udev_list_entry *entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get()))
    {
        const char *syspath = udev_list_entry_get_name(entry);
        if (!syspath)
            continue;
        const UdevDevice device(udev_device_new_from_syspath(context.get(), syspath));
        if (!device) {
            // Vanished meanwhile: skip it, go on with the next.
            logCallFailure("udev_device_new_from_syspath", syspath, errno);
            continue;
        }
        std::string path = hidrawInterfacePath(device.get(), interfaceClass);
        if (!path.empty())
            paths.push_back(std::move(path));
    }
    return paths;
}

struct DirectoryCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

} // namespace

std::string hidrawInterfacePath(udev_device *device, const DeviceGuid &interfaceClass)
{
    if (!device)
        return {};
    const char *cls = udev_device_get_property_value(device, "VORLEN_INTERFACE_CLASS");
    const char *node = udev_device_get_devnode(device);
    if (!cls || !node || normalisedGuid(cls) != interfaceClass.toString())
        return {};
    std::string path = std::string("hidraw#") + node + "#{";
    const char *type = udev_device_get_property_value(device, "VORLEN_DEVICE_TYPE");
    if (type && std::strcmp(type, "1") == 0)
        path += kVorlenDeviceType1.toString();
    else if (type && std::strcmp(type, "2") == 0)
        path += kVorlenDeviceType2.toString();
    else
        path += interfaceClass.toString();
    path += "}";
    // Device nodes are lower case already; a node that is not could not be opened again
    // from the lower-cased path.
    if (std::any_of(path.begin(), path.end(), [](unsigned char c) { return std::isupper(c); }))
        return {};
    return path;
}

std::string simInterfacePath(const std::string &fileName)
{
    return "sim#" + fileName;
}

using Vorlen::Platform::FileDescriptor;

namespace {

// Whether a server listens on the socket: a probe connect that is closed at once (the
// emulator reads end-of-file and waits for its next client). A file whose server is gone
// refuses at once; a busy server still queues the probe.
bool isListening(const std::string &socketPath)
{
    int connectError = 0;
    const FileDescriptor fd = startSeqpacketConnect(socketPath, &connectError);
    // A full backlog (EAGAIN) or a connect still on its way is a live server too.
    return fd.valid() && (connectError == 0 || connectError == EAGAIN || connectError == EINPROGRESS);
}

} // namespace

bool isSimDeviceFile(const std::string &directory, const std::string &fileName, std::uint64_t *fileId)
{
    if (fileName.empty() || fileName[0] == '.')
        return false;
    if (std::any_of(fileName.begin(), fileName.end(), [](unsigned char c) { return std::isupper(c); }))
        return false;
    const std::string path = directory + "/" + fileName;
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    if (!isListening(path))
        return false;
    if (fileId)
        *fileId = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

std::vector<std::string> enumerateSimDevicePaths(const std::string &directory)
{
    std::vector<std::string> names;
    const Directory dir(opendir(directory.c_str()));
    if (!dir) {
        logCallFailure("opendir", directory, errno);
        return {};
    }
    for (;;) {
        errno = 0;
        const dirent *entry = readdir(dir.get());
        if (!entry) {
            // The names read so far are still listed; a failed read only ends the walk.
            if (errno != 0)
                logCallFailure("readdir", directory, errno);
            break;
        }
        const std::string name = entry->d_name;
        if (isSimDeviceFile(directory, name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const auto &name : names)
        paths.push_back(simInterfacePath(name));
    return paths;
}

std::vector<std::string> enumerateDevicePaths(const DeviceGuid &interfaceClass)
{
    std::vector<std::string> paths = enumerateHidrawPaths(interfaceClass);
    // Emulated devices speak for the Vorlen class only.
    if (interfaceClass.toString() == kVorlenInterfaceClass.toString()) {
        std::vector<std::string> sim = enumerateSimDevicePaths(simDeviceDirectory());
        paths.insert(paths.end(), sim.begin(), sim.end());
    }
    return paths;
}
