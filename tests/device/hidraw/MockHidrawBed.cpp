/*
 * Builds mocked hidraw devices inside a umockdev testbed. chainOf derives fixed sysfs paths from
 * the device number, and add writes that chain as umockdev-record text. attach serves the /dev
 * node with a HidrawNode and hands it the testbed's descriptor for that node. plug combines these
 * so that the rule's properties arrive only in a second "add" event, after the node is served.
 * remove sends "remove", drops the device and unlinks the /dev entry. umockdev errors are printed
 * to stderr and surface as an empty path or false.
 */
#include "MockHidrawBed.h"
#include "HidrawNode.h"

#include <umockdev.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace VorlenTest {

namespace {

std::string hex4(int value)
{
    char text[8];
    // Only the low 16 bits are printed, as four uppercase hex digits: 900 gives "0384".
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// Sysfs paths of the chain, from the USB device down to the hidraw device.
struct Chain {
    std::string usbDevice, usbInterface, hid, hidraw;
};

Chain chainOf(const MockHidrawDevice &d)
{
    // For number 900 with the default IDs, this gives ".../usb9/9-900", then
    // ".../9-900/9-900:1.0", then ".../9-900:1.0/0003:0000:0001.0384", then
    // ".../hidraw/hidraw900".
    const std::string port = "9-" + std::to_string(d.number);
    Chain c;
    c.usbDevice = "/sys/devices/pci0000:00/0000:00:14.0/usb9/" + port;
    c.usbInterface = c.usbDevice + "/" + port + ":1.0";
    c.hid = c.usbInterface + "/0003:" + d.vendorId + ":" + d.productId + "." + hex4(d.number);
    c.hidraw = c.hid + "/hidraw/hidraw" + std::to_string(d.number);
    return c;
}

void logError(const char *what, GError *error)
{
    // A null error prints "failed"; a non-null one is freed here.
    std::fprintf(stderr, "MockHidrawBed: %s: %s\n", what, error ? error->message : "failed");
    if (error)
        g_error_free(error);
}

} // namespace

std::map<std::string, std::string> vorlenProperties(int type, const std::string &interfaceClass)
{
    // The type is written as decimal text.
    return {{"VORLEN_INTERFACE_CLASS", interfaceClass}, {"VORLEN_DEVICE_TYPE", std::to_string(type)}};
}

bool MockHidrawBed::isWrapped()
{
    const char *preload = std::getenv("LD_PRELOAD");
    // Any LD_PRELOAD value containing the library name counts, whatever else it lists.
    return preload && std::strstr(preload, "libumockdev-preload") != nullptr;
}

const char *MockHidrawBed::notWrappedMessage()
{
    return "not run under umockdev-wrapper (install umockdev; ctest runs these tests wrapped)";
}

MockHidrawBed::MockHidrawBed()
    : testbed_(umockdev_testbed_new())
{
}

MockHidrawBed::~MockHidrawBed()
{
    g_object_unref(testbed_);
}

std::string MockHidrawBed::devNode(const MockHidrawDevice &device)
{
    return "/dev/hidraw" + std::to_string(device.number);
}

std::string MockHidrawBed::sysPath(const MockHidrawDevice &device)
{
    return chainOf(device).hidraw;
}

std::string MockHidrawBed::add(const MockHidrawDevice &device)
{
    const Chain c = chainOf(device);
    // Child first, then its parents, as umockdev-record writes a device.
    std::ostringstream s;
    // substr(4) drops the leading "/sys", as the record format expects paths starting at /devices.
    // Only the hidraw device gets the caller's properties.
    s << "P: " << c.hidraw.substr(4) << "\n"
      << "N: hidraw" << device.number << "\n"
      << "E: SUBSYSTEM=hidraw\n"
      << "E: DEVNAME=" << devNode(device) << "\n"
      << "E: MAJOR=243\nE: MINOR=" << device.number << "\n";
    for (const auto &[name, value] : device.properties)
        s << "E: " << name << "=" << value << "\n";
    s << "\n"
      << "P: " << c.hid.substr(4) << "\n"
      << "E: SUBSYSTEM=hid\n"
      << "E: HID_ID=0003:0000" << device.vendorId << ":0000" << device.productId << "\n"
      << "E: HID_NAME=Vorlen secure storage\n\n"
      << "P: " << c.usbInterface.substr(4) << "\n"
      << "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n"
      << "A: bInterfaceClass=03\n\n"
      << "P: " << c.usbDevice.substr(4) << "\n"
      << "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
      << "A: idVendor=" << device.vendorId << "\n"
      << "A: idProduct=" << device.productId << "\n"
      << "A: manufacturer=Vorlen\n\n";
    GError *error = nullptr;
    // On failure nothing is attached, and the empty path tells the caller.
    if (!umockdev_testbed_add_from_string(testbed_, s.str().c_str(), &error)) {
        logError("add_from_string", error);
        return {};
    }
    // The testbed announces what it adds.
    return c.hidraw;
}

bool MockHidrawBed::attach(const MockHidrawDevice &device, HidrawNode &node)
{
    GError *error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, devNode(device).c_str(), node.handler(), &error)) {
        logError("attach_ioctl", error);
        return false;
    }
    // This relies on add having created the node first; otherwise the testbed has no descriptor to
    // give.
    node.setWakeDescriptor(umockdev_testbed_get_dev_fd(testbed_, devNode(device).c_str()));
    return true;
}

std::string MockHidrawBed::plug(const MockHidrawDevice &device, HidrawNode &node)
{
    // The first announcement lacks the properties, so a listener ignores the device until the
    // second "add".
    MockHidrawDevice bare = device;
    bare.properties.clear();
    const std::string path = add(bare);
    if (path.empty() || !attach(device, node))
        return {};
    for (const auto &[name, value] : device.properties)
        umockdev_testbed_set_property(testbed_, path.c_str(), name.c_str(), value.c_str());
    umockdev_testbed_uevent(testbed_, path.c_str(), "add");
    return path;
}

void MockHidrawBed::remove(const MockHidrawDevice &device, bool keepProperties)
{
    const std::string path = sysPath(device);
    char *rootDir = umockdev_testbed_get_root_dir(testbed_);
    // The root is copied into a string before the GLib buffer is freed.
    const std::string root = rootDir;
    g_free(rootDir);
    if (!keepProperties) {
        // The uevent file is what the event carries: drop the rule's lines from it.
        const std::string ueventFile = root + path + "/uevent";
        std::ifstream in(ueventFile);
        std::string line, kept;
        // rfind with position 0 tests only whether the line starts with "VORLEN_"; all other lines
        // are rewritten in their order.
        while (std::getline(in, line))
            if (line.rfind("VORLEN_", 0) != 0)
                kept += line + "\n";
        in.close();
        std::ofstream(ueventFile, std::ios::trunc) << kept;
    }
    // The testbed sends no event when a device is removed: send it first, as the kernel
    // does before the node goes.
    umockdev_testbed_uevent(testbed_, path.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, path.c_str());
    // The testbed keeps the node's link to its pty; without it, /dev/hidrawN is no longer
    // redirected and opening it fails as on a machine without the device.
    if (::unlink((root + devNode(device)).c_str()) != 0 && errno != ENOENT)
        std::fprintf(stderr, "MockHidrawBed: removing %s: %s\n", devNode(device).c_str(), std::strerror(errno));
}

} // namespace VorlenTest
