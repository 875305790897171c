// A umockdev testbed holding hidraw devices as the kernel and udev present them: a USB
// device, its interface, the HID device and its hidraw/hidrawN child with a /dev node.
// The program under test sees them through libudev and /dev only when it runs under
// umockdev-wrapper; isWrapped() tells. Node numbers start at 900 so that no real
// /dev/hidraw node is ever reached.
#pragma once

#include <map>
#include <string>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace VorlenTest {

class HidrawNode;

struct MockHidrawDevice {
    int number = 900;                 // /dev/hidraw<number>
    std::string vendorId = "0000";    // idVendor of the USB device
    std::string productId = "0001";   // idProduct
    // Properties udev gives the hidraw device (what the rules set), e.g.
    // VORLEN_INTERFACE_CLASS, VORLEN_DEVICE_TYPE.
    std::map<std::string, std::string> properties;
};

// The rule's properties of a device of the given type (1 or 2), class text as given.
std::map<std::string, std::string> vorlenProperties(int type,
                                                    const std::string &interfaceClass = "{63057930-7c45-4799-ad0f-3a47a49d4e8f}");

class MockHidrawBed {
public:
    // True when this process runs under umockdev-wrapper (its preload library is loaded).
    static bool isWrapped();
    // The text a test prints when it skips because it is not wrapped.
    static const char *notWrappedMessage();

    MockHidrawBed();
    ~MockHidrawBed();
    MockHidrawBed(const MockHidrawBed &) = delete;
    MockHidrawBed &operator=(const MockHidrawBed &) = delete;

    // Adds the device chain; udev listeners get an "add" event for each device of it, as
    // when a device is plugged in. Returns the sysfs path of the hidraw device.
    std::string add(const MockHidrawDevice &device);
    // Serves the device's node with `node` (reads, writes, poll wake-ups).
    bool attach(const MockHidrawDevice &device, HidrawNode &node);
    // Plugs the device in while a program listens: the node is served before the program
    // hears of the device. The testbed announces a device as it adds it, so the chain is
    // added without the rule's properties first (ignored, like any other HID device), and
    // the device is announced again with them once its node is served, as udevd announces
    // a device only after its rules ran. Returns the hidraw sysfs path.
    std::string plug(const MockHidrawDevice &device, HidrawNode &node);
    // Pulls the device out: a "remove" event (carrying the rule's properties, as udevd
    // sends it, or without them), then the device and its /dev node leave the testbed.
    // A descriptor still open on the node stays served by its HidrawNode.
    void remove(const MockHidrawDevice &device, bool keepProperties = true);

    static std::string devNode(const MockHidrawDevice &device);
    static std::string sysPath(const MockHidrawDevice &device);
    UMockdevTestbed *testbed() const { return testbed_; }

private:
    UMockdevTestbed *testbed_ = nullptr;
};

} // namespace VorlenTest
