// The service requests against scripted devices: what each accepts and the defaults it
// falls back to for every answer that is not exactly right.
#include "DeviceRequests.h"
#include "DeviceTestFolder.h"
#include "FakeDevice.h"

#include <gtest/gtest.h>

using namespace VorlenTest;

namespace {

// The socket name the fake device is created under in the test folder.
constexpr char kName[] = "vorlen-0000000042-{63057930-7c45-4799-ad0f-3a47a49d4e90}";

// Byte i holds i + 1, so any byte that comes back shows where it was sent from. The 207 bytes
// match the answer length that requestDeviceInfo accepts at most.
std::vector<std::uint8_t> infoBytes()
{
    std::vector<std::uint8_t> b(207);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>(i + 1);
    return b;
}

class DeviceRequestsTest : public DeviceFolderTest {};

} // namespace

TEST_F(DeviceRequestsTest, DeviceInfoAcceptsAnnouncedLengthsUpTo207)
{
    struct Case {
        std::uint8_t id;
        std::uint16_t length;
        bool accepted;
    };
    // The answer must carry id 24 and announce at most 207 bytes. A length of 208, id 25, or
    // length 0xFFFF each give the default record.
    for (const Case c : {Case{24, 207, true}, Case{24, 100, true}, Case{24, 208, false}, Case{25, 207, false},
                         Case{24, 0xFFFF, false}}) {
        SCOPED_TRACE(testing::Message() << int(c.id) << "/" << c.length);
        FakeDevice fake(dir, kName, [&](const Report &) { return FakeReply{frameReports(c.id, c.length, infoBytes()), false}; });
        const DeviceInfoRecord r = requestDeviceInfo(fake.path());
        if (!c.accepted) {
            EXPECT_FALSE(r.hasInformation());
            EXPECT_EQ(r, DeviceInfoRecord{});
            continue;
        }
        const auto bytes = r.toBytes();
        const auto sent = infoBytes();
        // Bytes past the announced length come back as zero. With length 100, bytes 0 to 99 hold 1
        // to 100 and bytes 100 to 206 are 0.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], i < c.length ? sent[i] : 0) << "byte " << i;
        // The request itself: frame 23, no data.
        ASSERT_EQ(fake.received().size(), 1u);
        // The request frame is id 0x17 with length 0 and the rest of the report zero.
        EXPECT_EQ(fake.received()[0], (Report{0x17, 0, 0}));
    }
}

TEST_F(DeviceRequestsTest, AuthServerEntryNeedsExactly68Bytes)
{
    // A 68-byte entry with id 0x39 in its first word and name byte 'A' at offset 4.
    std::vector<std::uint8_t> entry(68, 0);
    entry[0] = 0x39;
    entry[4] = 'A';
    // Only a length of exactly 68 is accepted; 67 and 69 both fall back to the default entry.
    for (const std::uint16_t length : {std::uint16_t(68), std::uint16_t(67), std::uint16_t(69)}) {
        SCOPED_TRACE(length);
        FakeDevice fake(dir, kName, [&](const Report &) { return FakeReply{frameReports(17, length, entry), false}; });
        const AuthServerEntry e = requestAuthServerEntry(fake.path(), 0x01020304);
        if (length == 68) {
            EXPECT_EQ(e.id, 0x39u);
            EXPECT_EQ(e.name[0], 'A');
        } else {
            EXPECT_EQ(e, AuthServerEntry{});
        }
        ASSERT_EQ(fake.received().size(), 1u);
        // The request is id 0x10 with 4 data bytes: the index 0x01020304 written low byte first as
        // 04 03 02 01.
        EXPECT_EQ(fake.received()[0], (Report{0x10, 4, 0, 4, 3, 2, 1}));
    }
    // Even with the right length, an answer with id 18 is refused, so the entry answer must carry
    // id 17.
    FakeDevice wrongId(dir, kName, [&](const Report &) { return FakeReply{frameReports(18, 68, entry), false}; });
    EXPECT_EQ(requestAuthServerEntry(wrongId.path(), 0), AuthServerEntry{});
}

TEST_F(DeviceRequestsTest, ModeByteNeedsExactlyFiveDataBytes)
{
    struct Case {
        std::uint16_t length;
        std::uint8_t result;
    };
    // The answer id 0x99 is not checked. With exactly 5 data bytes the result is the first data
    // byte, 1; every other length gives 0xFF. The request is id 0x21 with one data byte, the mode
    // 1.
    for (const Case c : {Case{5, 0x01}, Case{4, 0xFF}, Case{6, 0xFF}, Case{0, 0xFF}}) {
        SCOPED_TRACE(c.length);
        FakeDevice fake(dir, kName, [&](const Report &) { return FakeReply{frameReports(0x99, c.length, {1, 2, 3, 4, 5}), false}; });
        EXPECT_EQ(sendModeByte(fake.path(), 1), c.result);
        ASSERT_EQ(fake.received().size(), 1u);
        EXPECT_EQ(fake.received()[0], (Report{0x21, 1, 0, 1}));
    }
}

TEST_F(DeviceRequestsTest, ShortAnswersIgnoreTheIdAndPadMissingBytes)
{
    struct Case {
        std::uint16_t length;
        std::vector<std::uint8_t> data;
        DeviceAnswer answer;
    };
    // Five data bytes give a low-byte-first word and a fifth byte, here 0x12345678 and 0x9A. Two
    // bytes give the word 0x0201, and the missing byte becomes 0. Six bytes, more than five, give
    // {0, 0}. The answer id 0x77 matches neither request.
    const Case cases[] = {
        {5, {0x78, 0x56, 0x34, 0x12, 0x9A}, {0x12345678, 0x9A}},
        {2, {0x01, 0x02}, {0x0201, 0}},
        {6, {1, 2, 3, 4, 5, 6}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        FakeDevice fake(dir, kName, [&](const Report &) { return FakeReply{frameReports(0x77, c.length, c.data), false}; });
        EXPECT_EQ(sendRandomBytes(fake.path(), {0xA1, 0xA2, 0xA3}), c.answer);
        EXPECT_EQ(sendDateTime(fake.path()), c.answer);
        const auto received = fake.received();
        ASSERT_EQ(received.size(), 2u);
        // Always 32 random data bytes: those given, then zeros.
        Report random{0x19, 32, 0, 0xA1, 0xA2, 0xA3};
        EXPECT_EQ(received[0], random);
        EXPECT_EQ(received[1][0], 0x15);
        EXPECT_EQ(received[1][1], 14);
    }
}

TEST_F(DeviceRequestsTest, SilentOrAbsentDevicesGiveTheDefaults)
{
    // A hang-up answers every request at once with the defaults.
    FakeDevice hangs(dir, kName, [](const Report &) { return FakeReply{{}, true}; });
    // Each request form gets a reply that hangs up with no reports and returns its default.
    EXPECT_FALSE(requestDeviceInfo(hangs.path()).hasInformation());
    EXPECT_EQ(requestAuthServerEntry(hangs.path(), 0), AuthServerEntry{});
    EXPECT_EQ(sendRandomBytes(hangs.path(), {}), DeviceAnswer{});
    EXPECT_EQ(sendDateTime(hangs.path()), DeviceAnswer{});
    EXPECT_EQ(sendModeByte(hangs.path(), 1), 0xFF);

    // A path with no device behind it cannot be opened, so the path forms give the defaults
    // without any exchange.
    EXPECT_FALSE(requestDeviceInfo("sim#absent").hasInformation());
    EXPECT_EQ(sendModeByte("sim#absent", 1), 0xFF);

    // The forms over a device fail on a closed one and leave an open one open.
    VorlenDevice closed(hangs.path());
    EXPECT_FALSE(requestDeviceInfo(closed).hasInformation());
    EXPECT_EQ(sendDateTime(closed), DeviceAnswer{});
}

TEST_F(DeviceRequestsTest, RequestsOverAnOpenDeviceKeepItOpen)
{
    std::vector<std::uint8_t> entry(68, 0);
    // The fake answers by the request's first byte. 0x17 gets the info record and 0x10 the entry.
    // Anything else gets a five-byte short answer echoing the request id.
    FakeDevice fake(dir, kName, [&](const Report &request) {
        if (request[0] == 0x17)
            return FakeReply{frameReports(24, 207, infoBytes()), false};
        if (request[0] == 0x10)
            return FakeReply{frameReports(17, 68, entry), false};
        return FakeReply{frameReports(request[0], 5, {1, 0, 0, 0, 2}), false};
    });
    VorlenDevice device(fake.path());
    ASSERT_TRUE(device.open());
    // The serial is the first four info bytes 1, 2, 3, 4 read low byte first, giving 0x04030201.
    EXPECT_EQ(requestDeviceInfo(device).serialNumber, 0x04030201u);
    std::tm t{};
    t.tm_year = 112;
    // The data 1, 0, 0, 0, 2 gives word 1 and byte 2.
    EXPECT_EQ(sendDateTime(device, t), (DeviceAnswer{1, 2}));
    // An all-zero 68-byte entry gives id 0.
    EXPECT_EQ(requestAuthServerEntry(device, 1).id, 0u);
    EXPECT_TRUE(device.isOpen());
    // The held device refuses the path forms, which then give their defaults.
    EXPECT_FALSE(requestDeviceInfo(fake.path()).hasInformation());
    // The path form could not get a second connection while device holds the fake, so only one
    // connection was ever made.
    EXPECT_EQ(fake.connections(), 1);
}
