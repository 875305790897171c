// The hidraw backend on mocked kernel devices: which devices enumeration finds, what the
// udev monitor announces when they come and go, exclusive open, report exchange with the
// report number byte and report boundaries, short reports, the report deadline and a
// device pulled out under an open descriptor.
#include "HidrawNode.h"
#include "HidrawTest.h"

#include "TestSupport.h"
#include "VorlenDevice.h"
#include "VorlenDeviceNotification.h"

#include <QSignalSpy>

#include <algorithm>
#include <chrono>
#include <numeric>

using namespace VorlenTest;
using namespace std::chrono_literals;

namespace {

const std::string kClass = "{63057930-7c45-4799-ad0f-3a47a49d4e8f}";
const std::string kOtherClass = "{4d1e55b2-f16f-11cf-88cb-001111000030}";

long long elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// A node attached to a device of type 1 that the test scripts through `node`.
class HidrawIoTest : public HidrawTest {
protected:
    void SetUp() override
    {
        HidrawTest::SetUp();
        if (IsSkipped())
            return;
        mocked.number = 920;
        mocked.properties = vorlenProperties(1);
        ASSERT_FALSE(bed->add(mocked).empty());
        ASSERT_TRUE(bed->attach(mocked, node));
        path = hidrawPath(mocked, kVorlenDeviceType1);
    }

    MockHidrawDevice mocked;
    HidrawNode node;
    std::string path;
};

Report frameReport(std::uint8_t id, std::uint16_t length, std::uint8_t fill)
{
    Report r(kReportSize, fill);
    r[0] = id;
    r[1] = length & 0xFF;
    r[2] = length >> 8;
    return r;
}

} // namespace

TEST_F(HidrawTest, EnumerationFindsTheClassInAnyLetterCaseWithTheTypeFromItsProperty)
{
    struct Case {
        int number;
        std::map<std::string, std::string> properties;
        std::string expected; // the path, or "" when the device is left out
    };
    auto withClass = [](const std::string &cls, const char *type) {
        std::map<std::string, std::string> p{{"VORLEN_INTERFACE_CLASS", cls}};
        if (type)
            p["VORLEN_DEVICE_TYPE"] = type;
        return p;
    };
    MockHidrawDevice d;
    const Case cases[] = {
        {900, withClass(kClass, "1"), "type1"},
        {901, withClass("63057930-7C45-4799-AD0F-3A47A49D4E8F", "2"), "type2"},
        {902, withClass("{63057930-7C45-4799-ad0f-3a47a49d4e8f}", nullptr), "class"},
        {903, {}, ""},                            // no rule matched: an ordinary HID device
        {904, withClass(kOtherClass, "1"), ""},   // another class
        {905, withClass(kClass + "0", "1"), ""},  // not the class, though it starts like it
    };
    std::vector<std::string> expected;
    for (const Case &c : cases) {
        d.number = c.number;
        d.properties = c.properties;
        ASSERT_FALSE(bed->add(d).empty());
        if (c.expected == "type1")
            expected.push_back(hidrawPath(d, kVorlenDeviceType1));
        else if (c.expected == "type2")
            expected.push_back(hidrawPath(d, kVorlenDeviceType2));
        else if (c.expected == "class")
            expected.push_back(hidrawPath(d, kVorlenInterfaceClass));
    }
    std::vector<std::string> found = enumerateDevicePaths(kVorlenInterfaceClass);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

TEST_F(HidrawTest, ArrivalAndRemovalAsTheAgentSeesThem)
{
    VorlenDeviceNotification notification(kVorlenInterfaceClass);
    QSignalSpy arrival(&notification, &VorlenDeviceNotification::arrival);
    QSignalSpy removal(&notification, &VorlenDeviceNotification::removal);
    auto pathAt = [](const QSignalSpy &spy, int i) { return spy.at(i).at(0).value<VorlenDevicePath>(); };

    // Removal events with the rule's properties (as udevd sends them) and without.
    struct Case {
        int number;
        int type;
        bool removalKeepsProperties;
    };
    const Case cases[] = {{930, 1, true}, {931, 2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        MockHidrawDevice d;
        d.number = c.number;
        d.properties = vorlenProperties(c.type);
        const std::string expected = hidrawPath(d, c.type == 1 ? kVorlenDeviceType1 : kVorlenDeviceType2);
        arrival.clear();
        removal.clear();
        bed->add(d);
        ASSERT_TRUE(waitFor([&] { return arrival.size() >= 1; }, 5s));
        EXPECT_EQ(pathAt(arrival, 0), expected);
        bed->remove(d, c.removalKeepsProperties);
        ASSERT_TRUE(waitFor([&] { return removal.size() >= 1; }, 5s));
        EXPECT_EQ(pathAt(removal, 0), expected);
    }

    // Devices of no or another class come and go unannounced.
    arrival.clear();
    removal.clear();
    MockHidrawDevice plain;
    plain.number = 932;
    MockHidrawDevice other;
    other.number = 933;
    other.properties = vorlenProperties(1, kOtherClass);
    bed->add(plain);
    bed->add(other);
    bed->remove(plain);
    bed->remove(other);
    // A marker device afterwards: once it is announced, the others were seen and ignored.
    MockHidrawDevice marker;
    marker.number = 934;
    marker.properties = vorlenProperties(1);
    bed->add(marker);
    ASSERT_TRUE(waitFor([&] { return arrival.size() >= 1; }, 5s));
    EXPECT_EQ(arrival.size(), 1);
    EXPECT_EQ(pathAt(arrival, 0), hidrawPath(marker, kVorlenDeviceType1));
    EXPECT_EQ(removal.size(), 0);
}

TEST_F(HidrawIoTest, OneOpenerAtATime)
{
    VorlenDevice first(path);
    VorlenDevice second(path);
    ASSERT_TRUE(first.open());
    EXPECT_FALSE(second.open());
    first.close();
    EXPECT_TRUE(second.open());

    // A node that is not present, and paths outside the hidraw nodes, do not open.
    EXPECT_FALSE(VorlenDevice("hidraw#/dev/hidraw999#{" + kVorlenDeviceType1.toString() + "}").open());
    EXPECT_FALSE(VorlenDevice("hidraw#/dev/hidraw/../null#{" + kVorlenDeviceType1.toString() + "}").open());
}

// A 100-byte frame goes out as two writes of report number 0 and 64 bytes; a 90-byte
// answer queued as two reports at once comes back as two reads.
TEST_F(HidrawIoTest, FrameExchangeKeepsReportNumberAndBoundaries)
{
    std::vector<std::uint8_t> request(100);
    std::iota(request.begin(), request.end(), 1);
    request[1] = 97; // length field: 100 - 3
    request[2] = 0;
    Report first = frameReport(0x42, 90, 0x11);
    Report second(kReportSize, 0x22);
    node.onWrite([&](const Report &written) {
        if (node.writes().size() == 2) {
            node.pushReport(first);
            node.pushReport(second);
        }
        return static_cast<long>(written.size());
    });

    VorlenDevice device(path);
    ASSERT_TRUE(device.open());
    std::size_t sent = 0;
    ASSERT_TRUE(device.send(request, 0, &sent));
    EXPECT_EQ(sent, request.size());
    const std::vector<Report> writes = node.writes();
    ASSERT_EQ(writes.size(), 2u);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(writes[i].size(), kReportSize + 1);
        EXPECT_EQ(writes[i][0], 0) << "report number";
        Report expected(kReportSize, 0);
        const std::size_t offset = i * kReportSize;
        std::copy(request.begin() + offset, request.begin() + std::min(request.size(), offset + kReportSize), expected.begin());
        EXPECT_EQ(Report(writes[i].begin() + 1, writes[i].end()), expected);
    }

    std::vector<std::uint8_t> answer;
    std::size_t received = 0;
    ASSERT_TRUE(device.receive(answer, 128, &received));
    EXPECT_EQ(received, 93u);
    std::vector<std::uint8_t> expected(128, 0);
    std::copy(first.begin(), first.end(), expected.begin());
    std::fill(expected.begin() + 64, expected.begin() + 93, 0x22);
    EXPECT_EQ(answer, expected);
    EXPECT_EQ(node.queuedReports(), 0u);
}

TEST_F(HidrawIoTest, ShortReportReadsAsZeroPadded)
{
    VorlenDevice device(path);
    ASSERT_TRUE(device.open());
    node.pushReport(Report{7, 4, 0, 1, 2, 3, 4});
    node.pushReport(Report{9});
    for (const Report &expectedHead : {Report{7, 4, 0, 1, 2, 3, 4}, Report{9}}) {
        std::uint8_t report[kReportSize];
        std::fill(std::begin(report), std::end(report), 0xEE); // what a reused buffer holds
        std::size_t transferred = 0;
        ASSERT_TRUE(device.readReport(report, &transferred));
        EXPECT_EQ(transferred, kReportSize);
        Report expected(kReportSize, 0);
        std::copy(expectedHead.begin(), expectedHead.end(), expected.begin());
        EXPECT_EQ(Report(report, report + kReportSize), expected);
    }
}

TEST_F(HidrawIoTest, SilentDeviceFailsAtTheReportDeadline)
{
    VorlenDevice device(path);
    ASSERT_TRUE(device.open());
    std::uint8_t report[kReportSize] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(device.readReport(report, nullptr));
    const long long waited = elapsedMs(start);
    // The whole deadline is waited, and not much more.
    EXPECT_GE(waited, kReportTimeoutMs - 50);
    EXPECT_LT(waited, kReportTimeoutMs + 3000);
}

TEST_F(HidrawIoTest, DevicePulledOutUnderAnOpenDescriptorFailsAtOnce)
{
    VorlenDevice device(path);
    ASSERT_TRUE(device.open());
    std::uint8_t report[kReportSize] = {1, 2, 3};
    ASSERT_TRUE(device.writeReport(report, nullptr));

    node.unplug();
    bed->remove(mocked);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(device.readReport(report, nullptr));
    EXPECT_FALSE(device.writeReport(report, nullptr));
    // Both fail on the error, long before a report deadline.
    EXPECT_LT(elapsedMs(start), kReportTimeoutMs);
    device.close();
    EXPECT_FALSE(device.open());
}
