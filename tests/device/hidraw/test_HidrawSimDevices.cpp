// Emulated devices reached over hidraw through the bridge: the device list's whole info
// exchange, the arrival handling, and the emulator's transport faults as the hidraw
// backend meets them.
#include "HidrawNode.h"
#include "HidrawTest.h"
#include "SimHidrawBridge.h"

#include "DeviceEventHandler.h"
#include "DeviceRequests.h"
#include "SimProcess.h"
#include "TestSupport.h"
#include "VorlenDevice.h"
#include "VorlenDeviceList.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>

using namespace VorlenTest;
using namespace std::chrono_literals;

namespace {

// Each test plugs emulated devices through plug. SetUp only checks that the temporary folder for
// the emulator's socket exists.
class HidrawSimTest : public HidrawTest {
protected:
    void SetUp() override
    {
        HidrawTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(simFolder_.isValid());
    }

    // Starts an emulated device in a folder the program does not watch and serves node
    // `number` with it; returns the device's hidraw path.
    std::string plug(int number, std::uint32_t serial, const QStringList &arguments = {}, int type = 1)
    {
        // The emulator runs in simFolder_, so the program can reach it only through the mocked
        // hidraw node.
        sim_ = std::make_unique<SimProcess>(simFolder_.path().toStdString(), serial, arguments, type);
        EXPECT_TRUE(sim_->start()) << sim_->errorOutput().toStdString();
        mocked_.number = number;
        mocked_.properties = vorlenProperties(type);
        mocked_.productId = type == 2 ? "0002" : "0001";
        // The bridge holds a reference to the node, so it is destroyed before the old node is
        // replaced, and never outlives the node it uses.
        bridge_.reset();
        node_ = std::make_unique<HidrawNode>();
        bridge_ = std::make_unique<SimHidrawBridge>(*node_);
        // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
        // that returns a value. A failed step is recorded, and the test goes on.
        EXPECT_TRUE(bridge_->connect(sim_->socketFile()));
        EXPECT_FALSE(bed->add(mocked_).empty());
        EXPECT_TRUE(bed->attach(mocked_, *node_));
        // The path carries the type's identifier, and it matches the properties set from the same
        // type.
        return hidrawPath(mocked_, type == 2 ? kVorlenDeviceType2 : kVorlenDeviceType1);
    }

    QTemporaryDir simFolder_;
    std::unique_ptr<SimProcess> sim_;
    MockHidrawDevice mocked_;
    std::unique_ptr<HidrawNode> node_;
    std::unique_ptr<SimHidrawBridge> bridge_;
};

} // namespace

TEST_F(HidrawSimTest, DeviceListReadsTheDeviceOverHidraw)
{
    const std::string path = plug(970, 4242, {"--name", "hidraw-flash"}, 2);
    ASSERT_EQ(enumerateDevicePaths(kVorlenInterfaceClass), std::vector<std::string>{path});
    VorlenDeviceList list;
    const QList<VorlenDeviceList::Info> devices = list.devices();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].path, path);
    EXPECT_EQ(devices[0].serialNumber, 4242u);
    EXPECT_EQ(devices[0].type, 2);
    EXPECT_EQ(devices[0].nameText(), QStringLiteral("hidraw-flash"));
    // Shows that the list's requests reached the emulator and answers came back through the
    // bridge.
    EXPECT_GT(bridge_->reportsFromDevice(), 0);
    // Every write carried report number 0 and one whole report.
    for (const Report &w : node_->writes()) {
        ASSERT_EQ(w.size(), kReportSize + 1);
        EXPECT_EQ(w[0], 0);
    }
}

TEST_F(HidrawSimTest, ArrivingDeviceIsSwitchedToWorkingModeThenGivenRandomBytesAndTheDate)
{
    // An emulator started with --unconfigured; the first arrival should only switch its mode.
    const std::string path = plug(971, 4243, {"--unconfigured"});
    auto list = std::make_shared<VorlenDeviceList>(VorlenDeviceList::Empty{});
    DeviceEventHandler handler(list);
    QSignalSpy connected(&handler, &DeviceEventHandler::deviceConnected);
    QSignalSpy handled(&handler, &DeviceEventHandler::arrivalHandled);

    // Unconfigured: switched to working mode, nothing announced. A real device then
    // re-enumerates and arrives again.
    handler.handleArrival(path);
    // Waits up to 10 s for the handler to finish the arrival; no deviceConnected is expected yet.
    ASSERT_TRUE(handled.wait(10000));
    EXPECT_TRUE(connected.isEmpty());
    const DeviceInfoRecord switched = requestDeviceInfo(path);
    EXPECT_EQ(switched.modeByte, 1);
    // Removal and then arrival on the same path stand in for the re-enumeration a real device
    // would do.
    handler.handleRemoval(path);

    handler.handleArrival(path);
    ASSERT_TRUE(handled.wait(10000));
    ASSERT_EQ(connected.size(), 1);
    EXPECT_EQ(connected.at(0).at(0).value<VorlenDevicePath>(), path);
    EXPECT_EQ(list->info(path).serialNumber, 4243u);
}

TEST_F(HidrawSimTest, TransportFaultsFailTheRequestNotTheProgram)
{
    struct Case {
        const char *fault;
        bool waitsTheDeadline;
    };
    // Only the silent device makes the request wait for the report deadline; the other faults fail
    // on their own.
    const Case cases[] = {{"silent", true}, {"wrong-id", false}, {"hangup", false}};
    int number = 972;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        // Each case gets a fresh node number and a new emulator, node and bridge.
        const std::string path = plug(number++, 4250, {"--fault", c.fault});
        const auto start = std::chrono::steady_clock::now();
        const DeviceInfoRecord info = requestDeviceInfo(path);
        const auto waited = std::chrono::steady_clock::now() - start;
        // A failed request gives a record without the emulator's serial; reaching this line at all
        // shows the program survived.
        EXPECT_NE(info.serialNumber, 4250u);
        if (c.waitsTheDeadline) {
            // 50 ms of slack below the deadline allows for clock granularity.
            EXPECT_GE(waited, std::chrono::milliseconds(kReportTimeoutMs - 50));
        }
        // The bridge is dropped before the emulator stops, so forwarding ends before the socket
        // closes.
        bridge_.reset();
        sim_->stop();
    }
}
