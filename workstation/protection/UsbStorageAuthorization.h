// The kernel's USB interface authorization applied to mass-storage interfaces: writing 0
// to an interface's "authorized" attribute unbinds its driver and keeps it unbound, 1 lets
// it bind again. Only interfaces of class 08 (mass storage) are ever touched. Paths are
// the kernel's own (/sys); a test runs the code under umockdev, which redirects them.
#pragma once

#include <string>
#include <vector>

namespace Vorlen::Protection {

class UsbStorageAuthorization {
public:
    // The folders of the attached USB interfaces of class 08.
    static std::vector<std::string> massStorageInterfaces();

    // Whether the sysfs folder is a USB interface of class 08.
    static bool isMassStorageInterface(const std::string &interfaceFolder);

    // A udev device path (the %p of a rule, "/devices/.../1-1:1.0") turned into its sysfs
    // folder; empty when the text is not a plain path of a USB interface.
    static std::string interfaceFolderOf(const std::string &devicePath);

    // Writes the authorization of every attached mass-storage interface; the folders whose
    // attribute could not be written are returned (each failure is reported on stderr).
    static std::vector<std::string> authorizeAll(bool authorized);

    // Writes one interface's attribute; false (reported on stderr) when it fails.
    static bool authorize(const std::string &interfaceFolder, bool authorized);
};

} // namespace Vorlen::Protection
