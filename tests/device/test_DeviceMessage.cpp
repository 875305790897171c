// Frame building and parsing, the record layouts and the date-time data.
#include "DeviceMessage.h"

#include <gtest/gtest.h>

TEST(DeviceMessage, SerializeWritesHeadLowByteFirst)
{
    // A frame with id 23 and no data serializes as the id byte 0x17 followed by a two-byte length
    // of zero, with nothing after the head.
    EXPECT_EQ(DeviceMessage::build(23, nullptr, 0).serialize(), (std::vector<std::uint8_t>{0x17, 0x00, 0x00}));
    std::vector<std::uint8_t> data(300, 0x5A);
    // With 300 data bytes the length is 300 = 0x012C. It is written low byte first, so bytes 1 and
    // 2 hold 0x2C then 0x01. The frame is 3 head bytes plus 300 data bytes, 303 in all, so the
    // last data byte sits at index 302.
    const std::vector<std::uint8_t> frame = DeviceMessage::build(8, data).serialize();
    ASSERT_EQ(frame.size(), 303u);
    EXPECT_EQ(frame[0], 8);
    EXPECT_EQ(frame[1], 0x2C);
    EXPECT_EQ(frame[2], 0x01);
    EXPECT_EQ(frame[302], 0x5A);
}

TEST(DeviceMessage, BuildRefusesDataNoLengthCanHold)
{
    // A vector of 0xFFFF bytes gives an empty message with id MsgNone and length 0. One byte
    // fewer, 0xFFFE, is kept with its length, so 0xFFFE is the largest length build accepts.
    const DeviceMessage tooLong = DeviceMessage::build(8, std::vector<std::uint8_t>(0xFFFF, 1));
    EXPECT_EQ(tooLong.id, MsgNone);
    EXPECT_EQ(tooLong.length, 0);
    EXPECT_FALSE(tooLong.hasData());
    EXPECT_EQ(DeviceMessage::build(8, std::vector<std::uint8_t>(0xFFFE, 1)).length, 0xFFFE);
}

TEST(DeviceMessage, ParseRules)
{
    struct Case {
        const char *what;
        std::vector<std::uint8_t> buffer;
        std::uint8_t id;
        std::uint16_t length;
        std::size_t dataSize;
    };
    // Each row gives the input bytes and the id, length and data size parse must return. Rejected
    // buffers still report the id and length they carry, but their data stays empty. A too-short
    // buffer gives id 0xFF and length 0. In the "runs to the end" row the announced length is 1,
    // yet the data holds all 4 bytes after the head.
    const Case cases[] = {
        {"too short for a head", {0x18, 0x05}, 0xFF, 0, 0},
        {"id 0xFF", {0xFF, 0x01, 0x00, 0x01}, 0xFF, 1, 0},
        {"length 0xFFFF", {0x18, 0xFF, 0xFF, 0, 0, 0}, 0x18, 0xFFFF, 0},
        {"length beyond the buffer", {0x18, 0x04, 0x00, 1, 2, 3}, 0x18, 4, 0},
        {"exact", {0x18, 0x03, 0x00, 1, 2, 3}, 0x18, 3, 3},
        {"data runs to the buffer's end", {0x18, 0x01, 0x00, 1, 0, 0, 0}, 0x18, 1, 4},
        {"empty data", {0x11, 0x00, 0x00}, 0x11, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DeviceMessage m = DeviceMessage::parse(c.buffer);
        EXPECT_EQ(m.id, c.id);
        EXPECT_EQ(m.length, c.length);
        EXPECT_EQ(m.data.size(), c.dataSize);
    }
}

TEST(DeviceMessage, RecordsKeepTheirFieldOffsets)
{
    // Each byte holds its own offset, so each field's value shows where it is read. serialNumber
    // reads offsets 0 to 3 low byte first, giving 0x03020100. block1 starts at 11 and block2 64
    // bytes later at 75. name starts at 139. authServerCount reads offsets 203 to 206.
    std::array<std::uint8_t, DeviceInfoRecord::kSize> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    const DeviceInfoRecord r = DeviceInfoRecord::fromBytes(bytes.data());
    EXPECT_EQ(r.serialNumber, 0x03020100u);
    EXPECT_EQ(r.auxWord, 0x07060504u);
    EXPECT_EQ(r.modeByte, 8);
    EXPECT_EQ(r.profileByte, 9);
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.block1[0], 11);
    EXPECT_EQ(r.block2[0], 75);
    EXPECT_EQ(r.name[0], 139);
    EXPECT_EQ(r.authServerCount, 0xCECDCCCBu);
    EXPECT_EQ(r.toBytes(), bytes);

    // A default-built record reports no information and serializes to all 0xFF bytes.
    const DeviceInfoRecord none;
    EXPECT_FALSE(none.hasInformation());
    const auto noneBytes = none.toBytes();
    EXPECT_TRUE(std::all_of(noneBytes.begin(), noneBytes.end(), [](std::uint8_t b) { return b == 0xFF; }));

    // The entry id is read low byte first from offsets 0 to 3, giving 0x1234, and the name starts
    // at offset 4. A default entry has id 0 but name bytes of 0xFF, so a parsed zero-padded entry
    // never equals it.
    std::array<std::uint8_t, AuthServerEntry::kSize> entryBytes{0x34, 0x12, 0, 0, 'S', 'A', 0};
    const AuthServerEntry e = AuthServerEntry::fromBytes(entryBytes.data());
    EXPECT_EQ(e.id, 0x1234u);
    EXPECT_EQ(e.toBytes(), entryBytes);
    EXPECT_FALSE(e == AuthServerEntry{});
    const AuthServerEntry def;
    EXPECT_EQ(def.id, 0u);
    EXPECT_EQ(def.name[63], 0xFF);
}

TEST(DeviceMessage, DateTimeDataIsSevenLittleEndianWords)
{
    std::tm t{};
    t.tm_year = 2012 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 5;
    t.tm_min = 6;
    t.tm_sec = 7;
    t.tm_wday = 0; // a Sunday
    // Each field is written as a two-byte word, low byte first. The year 2012 is 0x07DC, giving DC
    // 07. tm_mon 2 is written as month 3. Then follow day 4, hour 5, minute 6, second 7 and
    // weekday 0: seven words, 14 bytes.
    const std::array<std::uint8_t, 14> expected{0xDC, 0x07, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x00, 0x00, 0x00};
    EXPECT_EQ(dateTimeData(t), expected);
}
