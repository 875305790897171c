// The packaged udev rules on the mocked device tree: which devices they mark with the
// interface class and type, that the installation's identifier file replaces the
// placeholders, and that the backend then finds exactly the marked devices.
#include "HidrawTest.h"
#include "UdevRuleSet.h"

#include "VorlenDevice.h"

#include <QTemporaryDir>

#include <libudev.h>

#include <fstream>

using namespace VorlenTest;

namespace {

// The folder of the packaged rule files, given at build time.
const std::string kRulesDir = VORLEN_UDEV_RULES_DIR;

// Gives each test a libudev context to build devices from syspaths; TearDown releases it.
class UdevRuleTest : public HidrawTest {
protected:
    void SetUp() override
    {
        HidrawTest::SetUp();
        if (IsSkipped())
            return;
        context_ = udev_new();
        ASSERT_NE(context_, nullptr);
    }
    void TearDown() override
    {
        // The context is null when SetUp returned early for a skipped test.
        if (context_)
            udev_unref(context_);
        HidrawTest::TearDown();
    }

    // The identifier file is loaded before the main rules, so its ENV assignments and GOTO come
    // first in evaluation order. By default it is the packaged identifier file.
    static UdevRuleSet rules(const std::string &idsFile = kRulesDir + "/69-vorlen-ids.rules")
    {
        UdevRuleSet set;
        EXPECT_TRUE(set.load(idsFile)) << set.error();
        EXPECT_TRUE(set.load(kRulesDir + "/70-vorlen.rules")) << set.error();
        return set;
    }

    // Builds a libudev device for the syspath, runs the rules with the given action and releases
    // the device. Returns an empty outcome if the device cannot be created.
    UdevRuleSet::Outcome applyTo(const UdevRuleSet &set, const std::string &syspath, const std::string &action = "add")
    {
        udev_device *device = udev_device_new_from_syspath(context_, syspath.c_str());
        EXPECT_NE(device, nullptr) << syspath;
        if (!device)
            return {};
        UdevRuleSet::Outcome out = set.apply(device, action);
        udev_device_unref(device);
        return out;
    }

    udev *context_ = nullptr;
};

// A property the rules did not set reads as "".
std::string valueOf(const UdevRuleSet::Outcome &out, const std::string &name)
{
    return out.env.count(name) ? out.env.at(name) : "";
}

} // namespace

TEST_F(UdevRuleTest, MarksTheDevicesOfTheConfiguredIdentifiersOnly)
{
    const UdevRuleSet set = rules();
    struct Case {
        int number;
        const char *vendor;
        const char *product;
        const char *action;
        const char *type; // "" = not marked
    };
    // With the packaged identifiers, vendor 0000 with product 0001 or 0002 is marked as type 1 or
    // 2; any other identifier or a remove event gets nothing.
    const Case cases[] = {
        {940, "0000", "0001", "add", "1"},
        {941, "0000", "0002", "change", "2"},
        {942, "0000", "0003", "add", ""},  // another product of the vendor
        {943, "046d", "0001", "add", ""},  // another vendor
        {944, "0000", "0001", "remove", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        MockHidrawDevice d;
        d.number = c.number;
        d.vendorId = c.vendor;
        d.productId = c.product;
        const std::string syspath = bed->add(d);
        const UdevRuleSet::Outcome out = applyTo(set, syspath, c.action);
        EXPECT_EQ(valueOf(out, "VORLEN_DEVICE_TYPE"), c.type);
        if (*c.type) {
            EXPECT_EQ(valueOf(out, "VORLEN_INTERFACE_CLASS"), "{" + kVorlenInterfaceClass.toString() + "}");
            EXPECT_EQ(out.tags, std::set<std::string>{"uaccess"});
        } else {
            EXPECT_EQ(valueOf(out, "VORLEN_INTERFACE_CLASS"), "");
            EXPECT_TRUE(out.tags.empty());
        }
        // The USB device above the node is never marked: only hidraw nodes are opened.
        const std::string usbDevice = syspath.substr(0, syspath.find("/9-" + std::to_string(c.number) + ":1.0"));
        EXPECT_EQ(valueOf(applyTo(set, usbDevice), "VORLEN_INTERFACE_CLASS"), "");
    }
}

TEST_F(UdevRuleTest, InstallationIdentifierFileReplacesThePlaceholders)
{
    QTemporaryDir etc;
    ASSERT_TRUE(etc.isValid());
    const std::string ids = etc.filePath("69-vorlen-ids.rules").toStdString();
    // Skips events that are not hidraw, and remove events, with GOTO; then sets type 2 only for
    // 2fe3:0100.
    std::ofstream(ids) << "SUBSYSTEM!=\"hidraw\", GOTO=\"vorlen_ids_end\"\n"
                          "ACTION==\"remove\", GOTO=\"vorlen_ids_end\"\n"
                          "SUBSYSTEMS==\"usb\", ATTRS{idVendor}==\"2fe3\", ATTRS{idProduct}==\"0100\", ENV{VORLEN_DEVICE_TYPE}=\"2\"\n"
                          "LABEL=\"vorlen_ids_end\"\n";
    const UdevRuleSet set = rules(ids);

    MockHidrawDevice configured;
    configured.number = 950;
    configured.vendorId = "2fe3";
    configured.productId = "0100";
    MockHidrawDevice placeholder;
    placeholder.number = 951;
    EXPECT_EQ(valueOf(applyTo(set, bed->add(configured)), "VORLEN_DEVICE_TYPE"), "2");
    // The default-identifier device is no longer marked once the file lists other identifiers.
    EXPECT_EQ(valueOf(applyTo(set, bed->add(placeholder)), "VORLEN_DEVICE_TYPE"), "");
}

// What the rules give a device is what the backend looks for: a device carrying their
// properties is found with the type they set.
TEST_F(UdevRuleTest, BackendFindsWhatTheRulesMark)
{
    const UdevRuleSet set = rules();
    MockHidrawDevice bare;
    bare.number = 960;
    bare.productId = "0002";
    // Product 0002 should give type 2 from the packaged rules; the bare device is removed so that
    // enumeration sees only the marked one.
    const UdevRuleSet::Outcome out = applyTo(set, bed->add(bare));
    bed->remove(bare);

    MockHidrawDevice marked = bare;
    marked.number = 961;
    // Copies exactly what the rules set onto a new device, so the backend sees the properties
    // udevd would have attached.
    for (const char *name : {"VORLEN_INTERFACE_CLASS", "VORLEN_DEVICE_TYPE"})
        marked.properties[name] = valueOf(out, name);
    bed->add(marked);
    EXPECT_EQ(enumerateDevicePaths(kVorlenInterfaceClass),
              std::vector<std::string>{hidrawPath(marked, kVorlenDeviceType2)});
}
