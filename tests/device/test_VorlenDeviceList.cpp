// The device list and the arrival/removal steps against scripted devices.
#include "DeviceEventHandler.h"
#include "DeviceTestFolder.h"
#include "FakeDevice.h"
#include "TestSupport.h"
#include "VorlenDeviceList.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace VorlenTest;

namespace {

// The two names differ only in the last digit of the braced text, and deviceTypeFromPath (tested
// below) maps that text to type 1 or type 2.
const std::string kType1Name = "vorlen-0000000101-{63057930-7c45-4799-ad0f-3a47a49d4e90}";
const std::string kType2Name = "vorlen-0000000102-{63057930-7c45-4799-ad0f-3a47a49d4e91}";

// Values the scripted device puts in its information record; the defaults give serial 101, mode 1,
// profile 3, status 0x04, no servers and the name "Flash". Tests override single fields with
// designated initialisers.
struct DeviceFace {
    std::uint32_t serial = 101;
    std::uint8_t mode = 1;
    std::uint8_t profile = 3;
    std::uint8_t status = 0x04;
    std::uint32_t serverCount = 0;
    std::string name = "Flash";
};

// Answers like a device: its record for 23, entry i (id 1000 + i) for 16 except those the
// test makes fail, five bytes for everything else.
class ScriptedDevice {
public:
    // The fake calls answer() for each request it receives, so the lambda captures this. face_ is
    // declared before fake_ and is therefore set before any request can arrive.
    ScriptedDevice(const std::string &dir, const std::string &name, DeviceFace face)
        : face_(std::move(face))
        , fake_(dir, name, [this](const Report &r) { return answer(r); })
    {
    }

    std::string path() const { return fake_.path(); }
    std::vector<Report> received() const { return fake_.received(); }
    // Counts received requests whose first byte equals id, so a test can tell how often a request
    // kind was sent. For example, count(0x17) is 2 after one record is built.
    std::size_t count(std::uint8_t id) const
    {
        std::size_t n = 0;
        for (const Report &r : fake_.received())
            n += r[0] == id;
        return n;
    }
    std::atomic<bool> silent{false}; // hangs up on every request
    std::atomic<bool> mute{false};   // keeps the connection and never answers
    // Index of the entry request that gets a hang-up instead of an entry; tests set it to 0 or 1
    // to make that request fail.
    std::atomic<std::uint32_t> failingEntry{0xFFFFFFFF};

private:
    // Checks silent before mute, so a device with both set hangs up. The reply id is the request
    // id plus one for the record (0x17 to 24) and for entries (0x10 to 17); any other request gets
    // its own id echoed with five zero bytes.
    FakeReply answer(const Report &request)
    {
        if (silent)
            return FakeReply{{}, true};
        if (mute)
            return FakeReply{};
        if (request[0] == 0x17) {
            DeviceInfoRecord r;
            r.serialNumber = face_.serial;
            r.auxWord = 7;
            r.modeByte = face_.mode;
            r.profileByte = face_.profile;
            r.status = face_.status;
            // The array is zeroed first, so the bytes after "Flash" stay zero and nameText reads
            // only the copied characters.
            r.name.fill(0);
            std::copy(face_.name.begin(), face_.name.end(), r.name.begin());
            r.authServerCount = face_.serverCount;
            const auto bytes = r.toBytes();
            return frameReply(24, {bytes.begin(), bytes.end()});
        }
        if (request[0] == 0x10) {
            // Bytes 3 to 6 of the request hold the entry index, low byte first; for example 01 00
            // 00 00 gives index 1 and entry id 1001. The top byte is widened to 32 bits before the
            // shift by 24, so a high bit cannot overflow a signed int.
            const std::uint32_t index = request[3] | request[4] << 8 | request[5] << 16 | std::uint32_t(request[6]) << 24;
            if (index == failingEntry)
                return FakeReply{{}, true};
            AuthServerEntry e;
            e.id = 1000 + index;
            const auto bytes = e.toBytes();
            return frameReply(17, {bytes.begin(), bytes.end()});
        }
        return frameReply(request[0], {0, 0, 0, 0, 0});
    }

    DeviceFace face_;
    FakeDevice fake_;
};

class DeviceListTest : public DeviceFolderTest {};

} // namespace

// The list's constructor enumerates devices itself, and records follow that order rather than
// creation order: `two` is created first yet is listed second, and `dead` is left out because it
// hangs up on every request.
TEST_F(DeviceListTest, ConstructionListsPresentDevicesInEnumerationOrder)
{
    ScriptedDevice two(dir, kType2Name, {.serial = 102, .status = 0x02});
    ScriptedDevice one(dir, kType1Name, {.serial = 101, .status = 0x42});
    ScriptedDevice dead(dir, "vorlen-0000000103-x", {});
    dead.silent = true; // does not answer: not listed
    const VorlenDeviceList list;
    const auto devices = list.devices();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].path, one.path());
    EXPECT_EQ(devices[0].type, 1);
    // Records found by the constructor carry tag -1, the same value an invalid record has.
    EXPECT_EQ(devices[0].tag, -1);
    EXPECT_TRUE(devices[0].usePassword());
    EXPECT_EQ(devices[0].nameText(), "Flash");
    EXPECT_EQ(devices[0].serialNumberText(), "0000000101");
    EXPECT_EQ(devices[1].type, 2);
    EXPECT_EQ(devices[1].state(), 2);
    // Two information requests per record.
    EXPECT_EQ(one.count(0x17), 2u);
}

TEST_F(DeviceListTest, ServerListIsReadOnlyForServedRegisteredOpenDevices)
{
    struct Case {
        const char *what;
        DeviceFace face;
        std::size_t entries;
    };
    // Only the first case is read as having servers, and each listed entry costs one 0x10 request.
    // The last case shows that a huge announced count is clamped to kMaxAuthServerEntries, both in
    // the list size and in the number of requests sent.
    const Case cases[] = {
        {"registered", {.status = 0x04, .serverCount = 2}, 2},
        {"bit 5 set", {.status = 0x24, .serverCount = 2}, 0},
        {"not registered", {.status = 0x02, .serverCount = 2}, 0},
        {"other profile", {.profile = 2, .status = 0x04, .serverCount = 2}, 0},
        {"count from a broken device is bounded", {.status = 0x04, .serverCount = 0xFFFFFFF0}, kMaxAuthServerEntries},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDevice device(dir, kType1Name, c.face);
        // buildInfo reads one device directly by path, without any list.
        const VorlenDeviceList::Info info = buildInfo(device.path());
        ASSERT_TRUE(info.isValid());
        EXPECT_EQ(info.authServers.size(), c.entries);
        EXPECT_EQ(device.count(0x10), c.entries);
    }
}

TEST_F(DeviceListTest, FailedEntryRequestLeavesTheDefaultEntry)
{
    ScriptedDevice device(dir, kType1Name, {.status = 0x04, .serverCount = 2});
    // Entry 0 answers with id 1000, while entry 1 gets a hang-up. The list still holds both slots,
    // and the failed one keeps a default-constructed entry.
    device.failingEntry = 1;
    const VorlenDeviceList::Info info = buildInfo(device.path());
    ASSERT_EQ(info.authServers.size(), 2u);
    EXPECT_EQ(info.authServers[0].id, 1000u);
    EXPECT_EQ(info.authServers[1], AuthServerEntry{});
}

// A device that announces a full server list and then stops answering is asked once more,
// not once per entry; a spent budget asks no entry at all. The count stays as announced.
TEST_F(DeviceListTest, EntryRequestsStopAtTheFirstSilenceOrWhenTheBudgetIsSpent)
{
    // Entry 0 fails at once, so only one request is sent. All kMaxAuthServerEntries slots remain,
    // and every one of them stays default.
    ScriptedDevice device(dir, kType1Name, {.status = 0x04, .serverCount = kMaxAuthServerEntries});
    device.failingEntry = 0;
    const VorlenDeviceList::Info info = buildInfo(device.path());
    ASSERT_EQ(info.authServers.size(), kMaxAuthServerEntries);
    EXPECT_EQ(device.count(0x10), 1u);
    EXPECT_EQ(info.authServers.back(), AuthServerEntry{});

    ScriptedDevice slow(dir, kType2Name, {.status = 0x04, .serverCount = 3});
    // A zero entry budget sends no entry request at all, but the size still follows the announced
    // count of 3.
    const VorlenDeviceList::Info spent = buildInfo(slow.path(), {.entryBudget = std::chrono::milliseconds(0)});
    EXPECT_EQ(spent.authServers.size(), 3u);
    EXPECT_EQ(slow.count(0x10), 0u);
}

TEST_F(DeviceListTest, AddRemoveInfoAndUpdate)
{
    ScriptedDevice one(dir, kType1Name, {.serial = 101});
    ScriptedDevice two(dir, kType2Name, {.serial = 102});
    // The Empty tag builds a list without enumerating, so it starts with no records.
    VorlenDeviceList list{VorlenDeviceList::Empty{}};
    list.add(one.path(), 5);
    list.add(two.path(), -1);
    std::string upper = one.path();
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // Paths are matched regardless of case: the upper-case spelling finds `one`, no third record
    // appears and the device is not read again. The count of information requests stays at 2.
    list.add(upper, -1); // already listed: not read again
    EXPECT_EQ(one.count(0x17), 2u);
    EXPECT_EQ(list.devices().size(), 2);
    EXPECT_EQ(list.info(upper).serialNumber, 101u);
    EXPECT_EQ(list.info(upper).tag, 5);
    // info is overloaded by serial number; a cast to uint32_t picks that overload. An unknown
    // serial or path gives an invalid record.
    EXPECT_EQ(list.info(std::uint32_t(102)).path, two.path());
    EXPECT_FALSE(list.info(std::uint32_t(7)).isValid());
    EXPECT_FALSE(list.info("sim#other").isValid());

    // update re-reads and moves the record to the end.
    const VorlenDeviceList::Info updated = list.update(101);
    // update re-reads by serial number and gives a fresh record, so the tag 5 given to add is lost
    // and becomes -1. The re-read costs two more 0x17 requests, bringing the total to 4.
    EXPECT_EQ(updated.path, one.path());
    EXPECT_EQ(updated.tag, -1);
    EXPECT_EQ(one.count(0x17), 4u);
    EXPECT_EQ(list.devices().back().serialNumber, 101u);

    // A device that stopped answering drops out.
    two.silent = true;
    // When the re-read fails, the record is removed as well as returning an invalid record.
    EXPECT_FALSE(list.update(102).isValid());
    EXPECT_EQ(list.devices().size(), 1);
    EXPECT_FALSE(list.update(999).isValid());

    // remove accepts the path in either case. Removing a path that was never listed is allowed.
    list.remove(upper);
    EXPECT_TRUE(list.devices().isEmpty());
    list.remove("sim#never-listed");
}

TEST_F(DeviceListTest, InvalidRecordDefaults)
{
    // A default record is invalid and has its numeric fields set to their all-ones values, with
    // tag -1.
    const VorlenDeviceList::Info invalid;
    EXPECT_FALSE(invalid.isValid());
    EXPECT_EQ(invalid.tag, -1);
    EXPECT_EQ(invalid.type, 255);
    EXPECT_EQ(invalid.serialNumber, 0xFFFFFFFFu);
    EXPECT_EQ(invalid.status, 0xFF);
    VorlenDeviceList::Info named;
    named.name.fill(0);
    // A name whose first byte is 0xFF gives empty text.
    named.name[0] = 0xFF;
    EXPECT_TRUE(named.nameText().isEmpty());
    const char utf8[] = "\xd0\x92\xd0\xbe\xd1\x80\xd0\xbb\xd0\xb5\xd0\xbd";
    // sizeof counts the array's terminating zero, so a zero follows the copied bytes.
    std::copy(utf8, utf8 + sizeof utf8, named.name.begin());
    EXPECT_EQ(named.nameText(), QString::fromUtf8("Ворлен"));
    named.serialNumber = 42;
    // The serial number is zero-padded to ten digits, so 42 becomes "0000000042".
    EXPECT_EQ(named.serialNumberText(), "0000000042");
}

TEST(DeviceTypeFromPath, GuidTextsDecideTheType)
{
    // Only the braced text decides the type. The same text gives the same type under either
    // prefix, and the interface class text gives 255, the value for no type.
    EXPECT_EQ(deviceTypeFromPath("sim#vorlen-1-{63057930-7c45-4799-ad0f-3a47a49d4e90}"), 1);
    EXPECT_EQ(deviceTypeFromPath("hidraw#/dev/hidraw0#{63057930-7c45-4799-ad0f-3a47a49d4e91}"), 2);
    EXPECT_EQ(deviceTypeFromPath("x#{63057930-7c45-4799-ad0f-3a47a49d4e8f}"), 255);
    // Upper-case hex digits do not match the lower-case search text, so the result is 255.
    EXPECT_EQ(deviceTypeFromPath("X#{63057930-7C45-4799-AD0F-3A47A49D4E91}"), 255); // exact search
    EXPECT_EQ(kVorlenInterfaceClass.toString(), "63057930-7c45-4799-ad0f-3a47a49d4e8f");
}

TEST_F(DeviceListTest, ArrivalStepsFollowTheRecord)
{
    struct Case {
        const char *what;
        DeviceFace face;
        bool connected;
        std::size_t modeRequests;
        std::size_t randomRequests;
    };
    // Outcomes per case: a served device in working mode is connected after one 32-byte random
    // exchange (0x19 and 0x15), an unconfigured device gets one 0x21 request, and a device with
    // status 1 gets neither. All three are still listed.
    const Case cases[] = {
        {"served device in working mode", {.mode = 1, .profile = 3, .status = 0x02}, true, 0, 1},
        {"unconfigured device", {.mode = 0xFF, .profile = 0xFF, .status = 0x02}, false, 1, 0},
        {"status below 2", {.mode = 1, .profile = 3, .status = 0x01}, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDevice device(dir, kType1Name, c.face);
        auto list = std::make_shared<VorlenDeviceList>(VorlenDeviceList::Empty{});
        DeviceEventHandler handler(list);
        std::vector<std::uint8_t> randomAsked;
        // Records each requested length and returns that many 0x5C bytes, so the test can find
        // them in the 0x19 request.
        handler.setRandomSource([&](std::size_t n) { randomAsked.push_back(static_cast<std::uint8_t>(n)); return std::vector<std::uint8_t>(n, 0x5C); });
        QSignalSpy connected(&handler, &DeviceEventHandler::deviceConnected);
        QSignalSpy handled(&handler, &DeviceEventHandler::arrivalHandled);
        std::string upper = device.path();
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        handler.handleArrival(upper);
        // Arrival finishes asynchronously, so the test waits up to 10 s for arrivalHandled.
        ASSERT_TRUE(handled.wait(10000));
        EXPECT_EQ(list->devices().size(), 1); // listed in every case
        EXPECT_EQ(connected.count(), c.connected ? 1 : 0);
        if (c.connected) {
            // The announced path is the device's own spelling, even though the arrival came with
            // the upper-case path.
            EXPECT_EQ(connected.at(0).at(0).value<VorlenDevicePath>(), device.path());
        }
        EXPECT_EQ(device.count(0x21), c.modeRequests);
        EXPECT_EQ(device.count(0x19), c.randomRequests);
        EXPECT_EQ(device.count(0x15), c.randomRequests);
        if (c.modeRequests) {
            for (const Report &r : device.received()) {
                if (r[0] == 0x21) {
                    // The 0x21 request carries 1 in byte 3.
                    EXPECT_EQ(r[3], 1);
                }
            }
        }
        if (c.randomRequests) {
            EXPECT_EQ(randomAsked, std::vector<std::uint8_t>{32});
            for (const Report &r : device.received()) {
                if (r[0] == 0x19) {
                    EXPECT_EQ(r[3], 0x5C);
                }
            }
        }
        // A second arrival of the listed path repeats the steps without reading it again.
        const std::size_t reads = device.count(0x17);
        // Because the path is already listed, no 0x17 request follows. deviceConnected fires again
        // for a connected case, and the list keeps a single record.
        handler.handleArrival(device.path());
        ASSERT_TRUE(handled.wait(10000));
        EXPECT_EQ(device.count(0x17), reads);
        EXPECT_EQ(connected.count(), c.connected ? 2 : 0);
        EXPECT_EQ(list->devices().size(), 1);
    }
}

// A device that never answers is read on a worker whichever read meets it (its arrival,
// the start, a re-read after a command): the handler's thread
// keeps serving its event loop (a 10 ms timer never waits 100 ms) while the read waits out
// its deadlines, and the silent device ends up unlisted.
TEST_F(DeviceListTest, SilentDeviceNeverStallsTheEventLoop)
{
    enum class Read { Arrival, Start, Reread };
    for (const Read read : {Read::Arrival, Read::Start, Read::Reread}) {
        SCOPED_TRACE(int(read));
        ScriptedDevice device(dir, kType1Name, {.serial = 101, .mode = 1, .profile = 3, .status = 0x02});
        auto list = std::make_shared<VorlenDeviceList>(VorlenDeviceList::Empty{});
        // In the Reread case the device is listed before mute is set, because add reads the device
        // and would fail against a mute one.
        if (read == Read::Reread)
            list->add(device.path());
        device.mute = true;
        DeviceEventHandler handler(list);
        // Each report waits at most 300 ms, which is why the total elapsed time must reach at
        // least 300 ms.
        handler.setReadLimits({.reportTimeoutMs = 300});
        QSignalSpy connected(&handler, &DeviceEventHandler::deviceConnected);
        QSignalSpy present(&handler, &DeviceEventHandler::presentDevice);
        QSignalSpy arrived(&handler, &DeviceEventHandler::arrivalHandled);
        QSignalSpy started(&handler, &DeviceEventHandler::presentDevicesHandled);

        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        int ticks = 0;
        QTimer ticker;
        // A 10 ms ticker records the longest gap between timeouts. A gap of 100 ms or more would
        // mean the handler's thread was blocked by the read.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            longestGap = std::max(longestGap, sinceTick.restart());
        });
        QElapsedTimer total;
        total.start();
        sinceTick.start();
        ticker.start(10);
        switch (read) {
        case Read::Arrival:
            handler.handleArrival(device.path());
            ASSERT_TRUE(arrived.wait(10000));
            break;
        case Read::Start:
            handler.handlePresentDevices();
            ASSERT_TRUE(started.wait(10000));
            break;
        case Read::Reread:
            // rereadAndWait returns only after the read ends, yet more than ten ticks must run
            // meanwhile, so it keeps the event loop turning while it waits.
            EXPECT_FALSE(handler.rereadAndWait(101).isValid());
            EXPECT_GT(ticks, 10) << "the timer ran during the wait";
            break;
        }
        ticker.stop();
        EXPECT_GE(total.elapsed(), 300) << "the read waited its deadline";
        EXPECT_LT(longestGap, 100);
        EXPECT_TRUE(list->devices().isEmpty());
        EXPECT_TRUE(connected.isEmpty());
        EXPECT_TRUE(present.isEmpty());
        // Worker reads may still be unwinding after the signals, so the test gives them 2 s to
        // reach zero pending.
        EXPECT_TRUE(VorlenTest::waitFor([&] { return handler.pendingReads() == 0; }, std::chrono::seconds(2)));
    }
}

// A re-read replaces the record with what the device says now, and a device pulled out
// during the re-read keeps its removal (the late record is not listed again).
TEST_F(DeviceListTest, RereadReplacesTheRecordUnlessTheDeviceLeft)
{
    ScriptedDevice device(dir, kType1Name, {.serial = 101, .mode = 1, .profile = 3, .status = 0x02});
    auto list = std::make_shared<VorlenDeviceList>(VorlenDeviceList::Empty{});
    list->add(device.path(), 5);
    DeviceEventHandler handler(list);

    EXPECT_EQ(handler.rereadAndWait(101).serialNumber, 101u);
    // After add (2 reads) and the re-read (2 more), the information request count is 4. The
    // re-read record carries tag -1 in place of 5.
    EXPECT_EQ(list->info(std::uint32_t(101)).tag, -1) << "the record was replaced";
    EXPECT_EQ(device.count(0x17), 4u);

    // A zero-delay single shot runs inside rereadAndWait's event loop, so the removal lands while
    // the re-read is in flight. The late record must not bring the device back.
    QTimer::singleShot(0, [&] { handler.handleRemoval(device.path()); }); // runs during the wait
    EXPECT_FALSE(handler.rereadAndWait(101).isValid());
    EXPECT_TRUE(list->devices().isEmpty());
    EXPECT_FALSE(handler.rereadAndWait(999).isValid());
}

// A device pulled out while it is still being read is neither listed nor announced.
TEST_F(DeviceListTest, DeviceRemovedDuringItsReadIsDropped)
{
    ScriptedDevice device(dir, kType1Name, {.mode = 1, .profile = 3, .status = 0x02});
    auto list = std::make_shared<VorlenDeviceList>(VorlenDeviceList::Empty{});
    DeviceEventHandler handler(list);
    QSignalSpy connected(&handler, &DeviceEventHandler::deviceConnected);
    QSignalSpy handled(&handler, &DeviceEventHandler::arrivalHandled);
    handler.handleArrival(device.path());
    // The removal comes before the worker has finished reading. arrivalHandled still fires, but
    // the result is neither listed nor announced.
    handler.handleRemoval(device.path());
    ASSERT_TRUE(handled.wait(10000));
    EXPECT_TRUE(list->devices().isEmpty());
    EXPECT_TRUE(connected.isEmpty());
    // Arriving again, it is read and announced as usual.
    handler.handleArrival(device.path());
    ASSERT_TRUE(handled.wait(10000));
    EXPECT_EQ(list->devices().size(), 1);
    EXPECT_EQ(connected.count(), 1);
}

TEST_F(DeviceListTest, RemovalAnnouncesWhileTheRecordIsStillListed)
{
    ScriptedDevice device(dir, kType1Name, {});
    auto list = std::make_shared<VorlenDeviceList>(VorlenDeviceList::Empty{});
    list->add(device.path());
    DeviceEventHandler handler(list);
    std::vector<bool> listedDuringSignal;
    QObject::connect(&handler, &DeviceEventHandler::deviceDisconnected,
                     [&](const VorlenDevicePath &path) { listedDuringSignal.push_back(list->info(path).isValid()); });
    // deviceDisconnected fires for both paths. The record is still present during the first signal
    // and is removed afterwards, while the never-listed path gives false.
    handler.handleRemoval(device.path());
    handler.handleRemoval("sim#never-listed");
    EXPECT_EQ(listedDuringSignal, (std::vector<bool>{true, false}));
    EXPECT_TRUE(list->devices().isEmpty());
}

TEST_F(DeviceListTest, PresentDevicesAtStart)
{
    // At start, status 1 is enough to be announced as present, unlike arrival where status below 2
    // means no connection. It still costs one 0x15 request but no 0x19.
    ScriptedDevice served(dir, kType1Name, {.serial = 101, .mode = 1, .profile = 3, .status = 0x01});
    ScriptedDevice unconfigured(dir, kType2Name, {.serial = 102, .mode = 0xFF, .profile = 0xFF, .status = 0x00});
    auto list = std::make_shared<VorlenDeviceList>(VorlenDeviceList::Empty{});
    DeviceEventHandler handler(list);
    QSignalSpy present(&handler, &DeviceEventHandler::presentDevice);
    QSignalSpy handled(&handler, &DeviceEventHandler::presentDevicesHandled);
    handler.handlePresentDevices();
    // handlePresentDevices returns before any device has been read, so presentDevice comes only
    // while waiting.
    EXPECT_TRUE(present.isEmpty()) << "read on workers, announced later";
    ASSERT_TRUE(handled.wait(10000));
    ASSERT_EQ(present.count(), 1);
    EXPECT_EQ(present.at(0).at(0).value<VorlenDeviceList::Info>().serialNumber, 101u);
    EXPECT_EQ(list->devices().size(), 2);
    EXPECT_EQ(served.count(0x15), 1u);
    EXPECT_EQ(served.count(0x19), 0u); // no random bytes at start
    // The unconfigured device gets its 0x21 request at start and no 0x15 request, and only the
    // served device is announced.
    EXPECT_EQ(unconfigured.count(0x21), 1u);
    EXPECT_EQ(unconfigured.count(0x15), 0u);
}
