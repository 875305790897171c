/*
 * Finds USB mass-storage interfaces in sysfs and writes their authorized attribute. An interface
 * is recognised by its folder name and a bInterfaceClass of "08". authorizeAll lists the
 * interfaces and authorizes each one, while the udev path goes through interfaceFolderOf, then
 * isMassStorageInterface, then authorize. Failures are reported on stderr and returned as false or
 * as the list of failed folders.
 */
#include "UsbStorageAuthorization.h"

#include "FileDescriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace Vorlen::Protection {

namespace {

const char kSysfs[] = "/sys";
const char kUsbDevices[] = "/sys/bus/usb/devices";
const char kMassStorageClass[] = "08";

// The kernel's name of a USB interface: bus-port[.port...]:config.interface
const std::regex &interfaceName()
{
    // Example: "1-1.2:1.0" matches, while a device folder "1-1" or a root hub "usb1" does not, so
    // only interfaces pass.
    static const std::regex re(R"(^[0-9]+-[0-9]+(\.[0-9]+)*:[0-9]+\.[0-9]+$)");
    return re;
}

// The first line of a small attribute file; false when it cannot be read.
bool readAttribute(const std::string &file, std::string &text)
{
    Vorlen::Platform::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    // A single read of at most 64 bytes; a longer attribute is cut at that length.
    char buffer[64];
    ssize_t got;
    do {
        got = ::read(fd.get(), buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return false;
    text.assign(buffer, static_cast<std::size_t>(got));
    // Only the first line is kept, so the trailing newline of "08\n" is dropped before the
    // comparison.
    const std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos)
        text.resize(end);
    return true;
}

} // namespace

bool UsbStorageAuthorization::isMassStorageInterface(const std::string &interfaceFolder)
{
    const std::string name = std::filesystem::path(interfaceFolder).filename().string();
    // The name test runs before any file is opened, so folders that are not interfaces are never
    // read.
    if (!std::regex_match(name, interfaceName()))
        return false;
    std::string interfaceClass;
    // An unreadable class file counts as not mass storage.
    return readAttribute(interfaceFolder + "/bInterfaceClass", interfaceClass)
        && interfaceClass == kMassStorageClass;
}

std::vector<std::string> UsbStorageAuthorization::massStorageInterfaces()
{
    std::vector<std::string> found;
    std::error_code ec;
    // The error_code forms keep a missing or unlistable folder from throwing; an empty list is
    // returned instead.
    std::filesystem::directory_iterator it(kUsbDevices, ec);
    if (ec) {
        std::fprintf(stderr, "cannot list %s: %s\n", kUsbDevices, ec.message().c_str());
        return found;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string folder = it->path().string();
        if (isMassStorageInterface(folder))
            found.push_back(folder);
    }
    // An error while stepping is reported after the loop, and the folders collected up to then are
    // still returned.
    if (ec)
        std::fprintf(stderr, "listing %s failed: %s\n", kUsbDevices, ec.message().c_str());
    return found;
}

std::string UsbStorageAuthorization::interfaceFolderOf(const std::string &devicePath)
{
    // Each component allows only letters, digits and ":._-", so spaces, empty components and a
    // trailing slash are rejected.
    static const std::regex plainPath(R"(^/devices(/[A-Za-z0-9:._-]+)+$)");
    if (!std::regex_match(devicePath, plainPath))
        return {};
    // No "." or ".." component may lead the path out of the device tree.
    for (std::size_t pos = 0; (pos = devicePath.find("/.", pos)) != std::string::npos; ++pos) {
        const std::size_t next = pos + 2;
        // Example: "/devices/../x" and "/devices/a/." are refused, while "/devices/.a" passes
        // because the dot starts a longer name.
        if (next == devicePath.size() || devicePath[next] == '/'
            || (devicePath[next] == '.' && (next + 1 == devicePath.size() || devicePath[next + 1] == '/')))
            return {};
    }
    // The regex guarantees at least one slash, and the last component must be an interface name.
    const std::string name = devicePath.substr(devicePath.rfind('/') + 1);
    if (!std::regex_match(name, interfaceName()))
        return {};
    // Example: "/devices/pci0000:00/usb1/1-1/1-1:1.0" becomes
    // "/sys/devices/pci0000:00/usb1/1-1/1-1:1.0".
    return kSysfs + devicePath;
}

bool UsbStorageAuthorization::authorize(const std::string &interfaceFolder, bool authorized)
{
    const std::string file = interfaceFolder + "/authorized";
    // O_NOFOLLOW refuses an attribute that is a symbolic link.
    Vorlen::Platform::FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        std::fprintf(stderr, "open(%s) failed: %s\n", file.c_str(), std::strerror(errno));
        return false;
    }
    const char value = authorized ? '1' : '0';
    ssize_t written;
    do {
        // One byte is written, retried only on EINTR; writing anything other than exactly one byte
        // is a failure.
        written = ::write(fd.get(), &value, 1);
    } while (written < 0 && errno == EINTR);
    if (written != 1) {
        std::fprintf(stderr, "write(%s) failed: %s\n", file.c_str(), written < 0 ? std::strerror(errno) : "short write");
        return false;
    }
    return true;
}

std::vector<std::string> UsbStorageAuthorization::authorizeAll(bool authorized)
{
    std::vector<std::string> failed;
    // A failing interface does not stop the others from being written.
    for (const std::string &folder : massStorageInterfaces()) {
        if (!authorize(folder, authorized))
            failed.push_back(folder);
    }
    return failed;
}

} // namespace Vorlen::Protection
