// The report channel: framing of sends and receives, limits, exclusive open, enumeration
// and descriptor hygiene, against scripted devices on the socket backend.
#include "DeviceTestFolder.h"
#include "FakeDevice.h"
#include "TestSupport.h"
#include "VorlenDevice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

using namespace VorlenTest;

namespace {

// The socket name the fakes use in the test folder.
constexpr char kName[] = "vorlen-0000000007-{63057930-7c45-4799-ad0f-3a47a49d4e90}";

class VorlenDeviceTest : public DeviceFolderTest {};

} // namespace

TEST_F(VorlenDeviceTest, SendSplitsFramesIntoZeroPaddedReports)
{
    struct Case {
        std::size_t size;
        std::size_t reports;
    };
    // Reports are 64 bytes. 3 and 64 bytes fit in one report, 65 need two, and 210 need four
    // because three reports hold only 192.
    for (const Case c : {Case{3, 1}, Case{64, 1}, Case{65, 2}, Case{210, 4}}) {
        SCOPED_TRACE(c.size);
        FakeDevice fake(dir, kName, [](const Report &) { return FakeReply{}; });
        std::vector<std::uint8_t> frame(c.size);
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<std::uint8_t>(i + 1);
        VorlenDevice device(fake.path());
        ASSERT_TRUE(device.open());
        // The 99 is set up front to show that send overwrites the count.
        std::size_t sent = 99;
        ASSERT_TRUE(device.send(frame, 0, &sent));
        EXPECT_EQ(sent, c.size);
        ASSERT_TRUE(waitFor([&] { return fake.received().size() == c.reports; }, std::chrono::seconds(5)));
        std::vector<std::uint8_t> wire;
        for (const Report &r : fake.received())
            wire.insert(wire.end(), r.begin(), r.end());
        std::vector<std::uint8_t> expected = frame;
        // The wire bytes are the frame followed by zeros up to a whole number of reports. For 210
        // bytes that means 46 zeros, making 256.
        expected.resize(c.reports * 64, 0);
        EXPECT_EQ(wire, expected);
    }
}

TEST_F(VorlenDeviceTest, SendOfAnEmptyFrameOrAPrefix)
{
    FakeDevice fake(dir, kName, [](const Report &) { return FakeReply{}; });
    VorlenDevice device(fake.path());
    ASSERT_TRUE(device.open());
    std::size_t sent = 99;
    // An empty frame succeeds with a count of 0 and puts no report on the wire: only one report
    // arrives in total below.
    EXPECT_TRUE(device.send({}, 0, &sent));
    EXPECT_EQ(sent, 0u);
    const std::vector<std::uint8_t> frame(100, 0xAB);
    // A length of 10 sends just the first 10 bytes. Report byte 9 is 0xAB and byte 10 is zero
    // padding.
    EXPECT_TRUE(device.send(frame, 10, &sent));
    EXPECT_EQ(sent, 10u);
    // A length beyond the frame would read past the caller's bytes.
    EXPECT_FALSE(device.send(frame, 101, &sent));
    // A refused send still sets the count to 0.
    EXPECT_EQ(sent, 0u);
    ASSERT_TRUE(waitFor([&] { return fake.received().size() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(fake.received()[0][9], 0xAB);
    EXPECT_EQ(fake.received()[0][10], 0);
}

TEST_F(VorlenDeviceTest, ReceiveStopsAtTheAnnouncedFrameOrTheExpectedSize)
{
    struct Case {
        const char *what;
        std::size_t expected;
        std::uint16_t announced;
        std::size_t reportsRead;
        std::size_t received;
    };
    // A receive stops at the end of the announced frame (3 head bytes plus its length) or at the
    // expected size, whichever comes first. An expected size of 0 means 64. For example, announced
    // 5 gives 8 bytes from one report. Announced 300 against 100 expected stops at 100 after two
    // reports. Announced 125 fills exactly 128 bytes over two reports.
    const Case cases[] = {
        {"short frame in a long buffer", 210, 5, 1, 8},
        {"frame longer than expected", 100, 300, 2, 100},
        {"default expected size", 0, 0xFFFF, 1, 64},
        {"exactly two reports", 128, 125, 2, 128},
        {"header only", 210, 0, 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Four numbered reports, then a marker report telling how far the receive read.
        FakeDevice fake(dir, kName, [&](const Report &) {
            FakeReply reply;
            for (std::uint8_t i = 0; i < 4; ++i) {
                Report r{};
                r.fill(static_cast<std::uint8_t>(0x10 + i));
                if (i == 0) {
                    r[0] = 0x24;
                    r[1] = static_cast<std::uint8_t>(c.announced);
                    r[2] = static_cast<std::uint8_t>(c.announced >> 8);
                }
                reply.reports.push_back(r);
            }
            return reply;
        });
        VorlenDevice device(fake.path());
        ASSERT_TRUE(device.open());
        ASSERT_TRUE(device.send({0x17, 0, 0}));
        // The buffer is resized to the expected size, and bytes past what was received are zeroed.
        std::vector<std::uint8_t> frame(500, 0xEE); // stale bytes must not survive
        std::size_t received = 0;
        ASSERT_TRUE(device.receive(frame, c.expected, &received));
        EXPECT_EQ(received, c.received);
        const std::size_t size = c.expected ? c.expected : 64;
        ASSERT_EQ(frame.size(), size);
        for (std::size_t i = 3; i < size; ++i)
            ASSERT_EQ(frame[i], i < received ? 0x10 + i / 64 : 0) << "byte " << i;
        // The next report still waiting tells how many the receive consumed.
        std::vector<std::uint8_t> next;
        // The next receive reads the first report the previous one left. Its byte 5 holds 0x10
        // plus the number of reports already read: after one report it reads 0x11.
        ASSERT_TRUE(device.receive(next, 64));
        EXPECT_EQ(next[5], 0x10 + c.reportsRead);
    }
}

TEST_F(VorlenDeviceTest, ReceiveFailsWhenThePeerHangsUpMidFrame)
{
    FakeDevice fake(dir, kName, [](const Report &) {
        // 207 data bytes make a 210-byte frame over four reports. Only two, 128 bytes, are sent
        // before the hang-up, so the receive fails yet counts 128.
        FakeReply reply{frameReports(0x18, 207, std::vector<std::uint8_t>(207, 1)), true};
        reply.reports.resize(2); // two of the four reports, then the connection closes
        return reply;
    });
    VorlenDevice device(fake.path());
    ASSERT_TRUE(device.open());
    ASSERT_TRUE(device.send({0x17, 0, 0}));
    std::vector<std::uint8_t> frame;
    std::size_t received = 0;
    EXPECT_FALSE(device.receive(frame, 210, &received));
    EXPECT_EQ(received, 128u);
    EXPECT_FALSE(device.send({0x17, 0, 0})); // the channel is gone, and no SIGPIPE kills us
}

TEST_F(VorlenDeviceTest, SilentDeviceTimesOutAndStaysOpen)
{
    FakeDevice fake(dir, kName, [](const Report &) { return FakeReply{}; });
    VorlenDevice device(fake.path());
    ASSERT_TRUE(device.open());
    ASSERT_TRUE(device.send({0x17, 0, 0}));
    std::vector<std::uint8_t> frame;
    std::size_t received = 99;
    // A silent peer makes the receive time out with a count of 0, but it does not close the
    // device.
    EXPECT_FALSE(device.receive(frame, 210, &received));
    EXPECT_EQ(received, 0u);
    EXPECT_TRUE(device.isOpen());
    device.close();
    EXPECT_FALSE(device.isOpen());
}

TEST_F(VorlenDeviceTest, ClosedDeviceAndNullBuffersTransferNothing)
{
    // This device is never opened. Send and receive fail with a count of 0, and a null buffer is
    // refused whatever the state.
    VorlenDevice device("sim#nothing-here");
    std::size_t count = 99;
    EXPECT_FALSE(device.send({1, 2, 3}, 0, &count));
    EXPECT_EQ(count, 0u);
    std::vector<std::uint8_t> frame;
    EXPECT_FALSE(device.receive(frame, 64, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(device.sendFrame(nullptr, 3, &count));
    EXPECT_FALSE(device.receiveFrame(nullptr, 3, &count));
    device.close(); // safe when not open
    device.close();

    FakeDevice fake(dir, kName, [](const Report &) { return FakeReply{}; });
    VorlenDevice open(fake.path());
    ASSERT_TRUE(open.open());
    EXPECT_FALSE(open.sendFrame(nullptr, 3, &count));
    EXPECT_FALSE(open.receiveFrame(nullptr, 3, &count));
    std::uint8_t byte = 0;
    // On an open device, a zero-length receive succeeds and reads nothing.
    EXPECT_TRUE(open.receiveFrame(&byte, 0, &count)); // nothing asked, nothing read
    EXPECT_EQ(count, 0u);
}

TEST_F(VorlenDeviceTest, SecondOpenerOfAHeldDeviceFails)
{
    FakeDevice fake(dir, kName, [](const Report &) { return FakeReply{}; });
    VorlenDevice first(fake.path());
    VorlenDevice second(fake.path());
    ASSERT_TRUE(first.open());
    EXPECT_FALSE(second.open());
    EXPECT_FALSE(second.isOpen());
    EXPECT_TRUE(second.heldElsewhere()); // present but held: busy, not absent
    VorlenDevice absent("sim#no-such-device");
    EXPECT_FALSE(absent.open());
    EXPECT_FALSE(absent.heldElsewhere());
    EXPECT_TRUE(first.open()); // reopening closes first, so it is not refused by itself
    first.close();
    EXPECT_TRUE(second.open());
    EXPECT_FALSE(second.heldElsewhere());
    second.close();
    // A one-way open is still exclusive and can only move data its way.
    ASSERT_TRUE(first.open(DeviceRead));
    EXPECT_FALSE(second.open());
    EXPECT_FALSE(first.send({0x17, 0, 0}));
    EXPECT_FALSE(first.open(0));
}

TEST_F(VorlenDeviceTest, FailedOpensLeakNoDescriptor)
{
    // A socket file nobody listens on: the connect is refused after the lock was taken.
    const std::string deadName = "vorlen-0000000009-{63057930-7c45-4799-ad0f-3a47a49d4e91}";
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = dir + "/" + deadName;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    // The fake hangs up after each request. The holder keeps it busy until the wait below sees its
    // connection accepted.
    FakeDevice fake(dir, kName, [](const Report &) { return FakeReply{{}, true}; });
    VorlenDevice holder(fake.path());
    ASSERT_TRUE(holder.open());
    ASSERT_TRUE(waitFor([&] { return fake.connections() == 1 && !fake.idle(); }, std::chrono::seconds(5)));

    // Each path is one way for open to fail. The loop cycles them 125 times each, so any
    // descriptor left by a failure would show up in the count.
    const std::vector<std::string> paths = {
        "sim#" + deadName,            // refused connect
        fake.path(),                  // held by another opener
        "sim#no-such-device",         // absent
        "sim#../escape",              // outside the device folder
        "hidraw#/dev/no-such-node#{x}",
        "hidraw#/etc/passwd#{x}",     // not a device node
        "hidraw#/dev/null#{x}",       // not a hidraw node
        "\\\\?\\hid#vid_0000",        // no backend at all
    };
    const int before = openDescriptorCount();
    for (int i = 0; i < 1000; ++i) {
        VorlenDevice device(paths[i % paths.size()]);
        ASSERT_FALSE(device.open()) << paths[i % paths.size()];
    }
    EXPECT_EQ(openDescriptorCount(), before);
    // A failed open of an absent device must not leave a lock file behind in the folder.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/no-such-device.lock"))); // no litter
    holder.close();
    ASSERT_TRUE(waitFor([&] { return fake.idle(); }, std::chrono::seconds(5)));
    // The baseline is taken after the holder closed and the fake went idle.
    const int closed = openDescriptorCount();
    // Exchanges that fail after a good open release everything too.
    for (int i = 0; i < 50; ++i) {
        VorlenDevice device(fake.path());
        ASSERT_TRUE(device.open());
        ASSERT_TRUE(device.send({0x17, 0, 0}));
        std::vector<std::uint8_t> frame;
        ASSERT_FALSE(device.receive(frame, 210)); // the fake hangs up
    }
    ASSERT_TRUE(waitFor([&] { return fake.idle(); }, std::chrono::seconds(5)));
    EXPECT_EQ(openDescriptorCount(), closed);
}

TEST_F(VorlenDeviceTest, EnumerationListsLowerCaseSocketsOnly)
{
    // The folder starts empty, so nothing is listed.
    EXPECT_TRUE(enumerateDevicePaths(kVorlenInterfaceClass).empty());
    const std::string second = "vorlen-0000000002-{63057930-7c45-4799-ad0f-3a47a49d4e91}";
    FakeDevice b(dir, second, [](const Report &) { return FakeReply{}; });
    FakeDevice a(dir, kName, [](const Report &) { return FakeReply{}; });
    // The upper-case socket, the plain file and the lock file are all passed over. The two
    // lower-case sockets come back in name order, 0000000002 before 0000000007, whatever order
    // they were created in.
    FakeDevice upper(dir, "Vorlen-Upper", [](const Report &) { return FakeReply{}; });
    std::ofstream(dir + "/plain-file") << "x";
    std::ofstream(dir + "/" + second + ".lock") << "";
    EXPECT_EQ(enumerateDevicePaths(kVorlenInterfaceClass), (std::vector<std::string>{"sim#" + second, std::string("sim#") + kName}));
    // Emulated devices speak for the Vorlen class only.
    EXPECT_TRUE(enumerateDevicePaths(kVorlenDeviceType1).empty());
    ::setenv("VORLEN_DEVICE_DIR", (dir + "/missing").c_str(), 1);
    EXPECT_TRUE(enumerateDevicePaths(kVorlenInterfaceClass).empty());
}
