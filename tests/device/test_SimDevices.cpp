// Device access against vorlen-device-sim processes: the requests, exclusive open, plug and
// pull through the notification and the arrival handling, and every fault mode.
#include "DeviceEventHandler.h"
#include "DeviceRequests.h"
#include "DeviceTestFolder.h"
#include "SimProcess.h"
#include "TestSupport.h"
#include "VorlenDeviceNotification.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace VorlenTest;

namespace {

// Each test starts emulator processes inside the folder the fixture provides.
class SimDeviceTest : public DeviceFolderTest {};

// The same moment the message test encodes; tm_year 112 is 2012.
std::tm march4th2012()
{
    std::tm t{};
    t.tm_year = 112;
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 5;
    t.tm_min = 6;
    t.tm_sec = 7;
    t.tm_wday = 0;
    return t;
}

} // namespace

TEST_F(SimDeviceTest, ServiceRequestsAgainstTheEmulator)
{
    // The trailing 2 is expected back as info.type and in the status byte's low three bits. The
    // verbose flag makes the emulator log frames to its error output, which is checked at the end.
    SimProcess sim(dir, 4321, {"--name", "Рабочий", "--pin", "1234", "--verbose"}, 2);
    ASSERT_TRUE(sim.start());

    const DeviceInfoRecord record = requestDeviceInfo(sim.path());
    ASSERT_TRUE(record.hasInformation());
    EXPECT_EQ(record.serialNumber, 4321u);
    EXPECT_EQ(record.modeByte, 1);
    EXPECT_EQ(record.profileByte, 3);
    // The test expects the status's low three bits to equal 2 and bit 0x40 to be set for this
    // emulator.
    EXPECT_EQ(record.status & 0x07, 2);
    EXPECT_TRUE(record.status & 0x40);
    EXPECT_EQ(record.authServerCount, 0u);

    // buildInfo is expected to return the name as UTF-8 text, report a password in use with the
    // pin given, and list no auth servers.
    const VorlenDeviceList::Info info = buildInfo(sim.path());
    EXPECT_EQ(info.type, 2);
    EXPECT_EQ(info.nameText(), QString::fromUtf8("Рабочий"));
    EXPECT_TRUE(info.usePassword());
    EXPECT_TRUE(info.authServers.empty());

    EXPECT_EQ(requestAuthServerEntry(sim.path(), 0), AuthServerEntry{}); // no such entry
    // Both short answers carry the emulator's serial as their word and 0 as their byte.
    EXPECT_EQ(sendRandomBytes(sim.path(), std::vector<std::uint8_t>(32, 7)), (DeviceAnswer{4321, 0}));
    EXPECT_EQ(sendModeByte(sim.path(), 1), 1);
    {
        VorlenDevice device(sim.path());
        ASSERT_TRUE(device.open());
        EXPECT_EQ(sendDateTime(device, march4th2012()), (DeviceAnswer{4321, 0}));
    }
    EXPECT_EQ(sendDateTime(sim.path()), (DeviceAnswer{4321, 0}));
    EXPECT_EQ(sim.stop(), 0);
    // The logged frame is head 0x15, length 14, then the 14 date bytes from the message test. Only
    // the open-device call sends 4 March 2012, since the path form sends its own time.
    EXPECT_TRUE(sim.errorOutput().contains("15 0e 00 dc 07 03 00 04 00 05 00 06 00 07 00 00 00"));
}

TEST_F(SimDeviceTest, HeldDeviceRefusesASecondOpener)
{
    SimProcess sim(dir, 5);
    ASSERT_TRUE(sim.start());
    // While holder has it open, both a second device object and the path form are refused.
    VorlenDevice holder(sim.path());
    ASSERT_TRUE(holder.open());
    VorlenDevice second(sim.path());
    EXPECT_FALSE(second.open());
    EXPECT_FALSE(requestDeviceInfo(sim.path()).hasInformation());
    // The holder's exchanges go on undisturbed.
    EXPECT_EQ(requestDeviceInfo(holder).serialNumber, 5u);
    holder.close();
    // After close the device is free, and a waiting opener succeeds.
    EXPECT_TRUE(second.open());
}

TEST_F(SimDeviceTest, PlugAndPullReachTheHandler)
{
    // The list is shared with the handler so the test can see which devices were entered.
    auto list = std::make_shared<VorlenDeviceList>();
    VorlenDeviceNotification notification(kVorlenInterfaceClass);
    DeviceEventHandler handler(list);
    QObject::connect(&notification, &VorlenDeviceNotification::arrival, &handler, &DeviceEventHandler::handleArrival);
    QObject::connect(&notification, &VorlenDeviceNotification::removal, &handler, &DeviceEventHandler::handleRemoval);
    QSignalSpy connected(&handler, &DeviceEventHandler::deviceConnected);
    QSignalSpy disconnected(&handler, &DeviceEventHandler::deviceDisconnected);

    SimProcess served(dir, 11);
    SimProcess unconfigured(dir, 12, {"--unconfigured"});
    ASSERT_TRUE(served.start());
    ASSERT_TRUE(unconfigured.start());
    // The wait holds until the served device has been announced and both devices are in the list.
    // The fixed 200 ms wait after it gives a late second announcement time to arrive before the
    // count is checked.
    ASSERT_TRUE(waitFor([&] { return connected.count() >= 1 && list->devices().size() == 2; }, std::chrono::seconds(20)));
    waitFor([] { return false; }, std::chrono::milliseconds(200));
    ASSERT_EQ(connected.count(), 1); // the unconfigured device announces nothing
    EXPECT_EQ(connected.at(0).at(0).value<VorlenDevicePath>(), served.path());
    // ... but was switched to working mode.
    const DeviceInfoRecord switched = requestDeviceInfo(unconfigured.path());
    EXPECT_EQ(switched.modeByte, 1);
    EXPECT_EQ(switched.profileByte, 3);

    EXPECT_EQ(served.stop(), 0);
    ASSERT_TRUE(waitFor([&] { return disconnected.count() >= 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(disconnected.at(0).at(0).value<VorlenDevicePath>(), served.path());
    // After removal the stopped device's info is invalid, while the other device's entry stays.
    EXPECT_FALSE(list->info(served.path()).isValid());
    EXPECT_TRUE(list->info(unconfigured.path()).isValid());
    EXPECT_EQ(unconfigured.stop(2), 0); // SIGINT pulls it out as well
    ASSERT_TRUE(waitFor([&] { return disconnected.count() >= 2; }, std::chrono::seconds(10)));
    EXPECT_TRUE(list->devices().isEmpty());
}

TEST_F(SimDeviceTest, UpdateOfAPulledDeviceDropsIt)
{
    SimProcess sim(dir, 21, {"--name", "A"});
    ASSERT_TRUE(sim.start());
    // The list is built after the emulator started, so it already finds the device.
    VorlenDeviceList list;
    ASSERT_EQ(list.devices().size(), 1);
    EXPECT_EQ(list.update(21).nameText(), "A");
    EXPECT_EQ(sim.stop(), 0);
    // Updating by the serial of a stopped device gives invalid info and removes it from the list.
    EXPECT_FALSE(list.update(21).isValid());
    EXPECT_TRUE(list.devices().isEmpty());
}

TEST_F(SimDeviceTest, FaultModesGiveTheDefaults)
{
    struct Case {
        const char *fault;
        bool infoAnswered;   // request 23 still yields the record
        bool shortAnswered;  // requests 21, 25 and 33 still yield answers
    };
    // Each row names an emulator fault. It records whether the info request and the short requests
    // still get accepted answers.
    const Case cases[] = {
        {"wrong-id", false, true}, // the short answers' ids are not examined
        {"wrong-length", false, false},
        {"hangup", false, false},
        {"bad-mac", true, true},           // only protocol answers are touched
        {"huge-server-count", true, true}, // the count is bounded where it is used
        {"lost-entry", true, true},        // only the first entry request goes unanswered
    };
    // The serial is incremented before each start, so the emulators get 31 to 36 and the expected
    // short answer uses the current one.
    std::uint32_t serial = 30;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        SimProcess sim(dir, ++serial, {"--fault", c.fault});
        ASSERT_TRUE(sim.start());
        const DeviceInfoRecord record = requestDeviceInfo(sim.path());
        EXPECT_EQ(record.hasInformation(), c.infoAnswered);
        // The entry request gives the default in every row: the emulators in these rows are not
        // started with any auth server entries.
        EXPECT_EQ(requestAuthServerEntry(sim.path(), 0), AuthServerEntry{});
        const DeviceAnswer expected = c.shortAnswered ? DeviceAnswer{serial, 0} : DeviceAnswer{};
        EXPECT_EQ(sendDateTime(sim.path()), expected);
        EXPECT_EQ(sendRandomBytes(sim.path(), {}), expected);
        EXPECT_EQ(sendModeByte(sim.path(), 1), c.shortAnswered ? 1 : 0xFF);
        // The record keeps the count exactly as sent, but buildInfo lists at most
        // kMaxAuthServerEntries entries.
        if (std::string(c.fault) == "huge-server-count") {
            EXPECT_EQ(record.authServerCount, 0x7FFFFFFFu);
            EXPECT_LE(buildInfo(sim.path()).authServers.size(), kMaxAuthServerEntries);
        }
        EXPECT_EQ(sim.stop(), 0);
    }
}

TEST_F(SimDeviceTest, SilentDeviceTimesOutToTheDefault)
{
    SimProcess sim(dir, 40, {"--fault", "silent"});
    ASSERT_TRUE(sim.start());
    VorlenDevice device(sim.path());
    ASSERT_TRUE(device.open());
    // The receive times out and the request gives the default, but the device stays open.
    EXPECT_FALSE(requestDeviceInfo(device).hasInformation());
    EXPECT_TRUE(device.isOpen());
    EXPECT_EQ(sim.stop(), 0);
}
