// vorlen-usb-filter: switches the USB storage filter and applies it to the attached
// devices. Runs as root, started through pkexec by the agent and by the udev rule for
// every new mass-storage interface.
//
//   vorlen-usb-filter on | off | status
//   vorlen-usb-filter apply-new <device-path>
//   vorlen-usb-filter --help | --version
//
// It touches nothing but the filter value of the registry tree and the "authorized"
// attribute of USB interfaces of class 08 (mass storage).
#include "ProgramVersion.h"
#include "UsbFilterValue.h"
#include "UsbStorageAuthorization.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Vorlen::Protection::UsbStorageAuthorization;
namespace UsbFilterValue = Vorlen::Protection::UsbFilterValue;

enum ExitCode {
    ExitDone = 0,
    ExitUsage = 2,          // bad arguments: nothing was changed
    ExitValueNotWritten = 3, // the filter value could not be stored: nothing was changed
    ExitNotApplied = 4,     // the value is stored, some interface could not be (de)authorized
};

const char kUsage[] =
    "Usage: vorlen-usb-filter on | off | status\n"
    "       vorlen-usb-filter apply-new <device-path>\n"
    "       vorlen-usb-filter --help | --version\n"
    "\n"
    "Switches the USB storage filter of the Vorlen agent.\n"
    "  on         store the value 1 and de-authorize every attached USB mass-storage\n"
    "             interface (authorized=0)\n"
    "  off        store the value 2 and authorize them again (authorized=1)\n"
    "  status     print \"on\" or \"off\"\n"
    "  apply-new  for the udev rule: de-authorize the new interface <device-path> (the\n"
    "             rule's %p) when it is a mass-storage interface and the filter is on\n"
    "\n"
    "Exit codes:\n"
    "  0  done\n"
    "  2  bad arguments, nothing changed\n"
    "  3  the filter value could not be stored, nothing changed\n"
    "  4  the value is stored but an interface could not be (de)authorized\n";

int switchFilter(bool on)
{
    if (!UsbFilterValue::store(on)) {
        std::fprintf(stderr, "vorlen-usb-filter: the filter value could not be stored\n");
        return ExitValueNotWritten;
    }
    return UsbStorageAuthorization::authorizeAll(!on).empty() ? ExitDone : ExitNotApplied;
}

int applyToNew(const std::string &devicePath)
{
    const std::string folder = UsbStorageAuthorization::interfaceFolderOf(devicePath);
    if (folder.empty()) {
        std::fprintf(stderr, "vorlen-usb-filter: not a USB interface path\n");
        return ExitUsage;
    }
    if (!UsbFilterValue::isOn() || !UsbStorageAuthorization::isMassStorageInterface(folder))
        return ExitDone;
    return UsbStorageAuthorization::authorize(folder, false) ? ExitDone : ExitNotApplied;
}

int usageError()
{
    std::fputs(kUsage, stderr);
    return ExitUsage;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2) {
        const std::string verb = argv[1];
        if (verb == "on" || verb == "off")
            return switchFilter(verb == "on");
        if (verb == "status") {
            std::puts(UsbFilterValue::isOn() ? "on" : "off");
            return ExitDone;
        }
        if (verb == "--help") {
            std::fputs(kUsage, stdout);
            return ExitDone;
        }
        if (verb == "--version") {
            std::fputs(Vorlen::Util::programVersionText("vorlen-usb-filter").c_str(), stdout);
            return ExitDone;
        }
    }
    if (argc == 3 && std::strcmp(argv[1], "apply-new") == 0)
        return applyToNew(argv[2]);
    return usageError();
}
