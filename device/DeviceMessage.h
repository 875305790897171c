// The frame of every device exchange and the records of the service requests.
// All integers are little-endian on the wire.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

enum DeviceMessageId : std::uint8_t {
    MsgProtocol = 8,               // cryptographic protocol message, both directions
    MsgRequestAuthServerEntry = 16, // index u32
    MsgAuthServerEntry = 17,       // one AuthServerEntry
    MsgSendDateTime = 21,          // 14 bytes of local time
    MsgRequestDeviceInfo = 23,     // no data
    MsgDeviceInfo = 24,            // one DeviceInfoRecord
    MsgSendRandomBytes = 25,       // 32 bytes
    MsgSendModeByte = 33,          // 1 byte
    MsgNone = 0xFF,                // never a message
};

inline constexpr std::size_t kFrameHeaderSize = 3;
inline constexpr std::uint16_t kNoLength = 0xFFFF; // never a length

// One frame: [id u8][length u16][data]. An unfilled message has id 0xFF and length 0.
struct DeviceMessage {
    std::uint8_t id = MsgNone;
    std::uint16_t length = 0;
    std::vector<std::uint8_t> data;

    // length = number of data bytes. Data of 0xFFFF bytes or more cannot be framed: the
    // result is then the unfilled message.
    static DeviceMessage build(std::uint8_t id, const std::vector<std::uint8_t> &data);
    static DeviceMessage build(std::uint8_t id, const std::uint8_t *data, std::size_t count);

    // id, length (low byte first), data: 3 + length bytes.
    std::vector<std::uint8_t> serialize() const;

    // Reads id and length from the first 3 bytes. The message has data only when id is not
    // 0xFF, length is not 0xFFFF and length fits the buffer; the data is then every byte
    // after the header up to the end of the buffer (not cut to length).
    static DeviceMessage parse(const std::vector<std::uint8_t> &buffer);

    bool hasData() const { return !data.empty(); }
};

// One entry of a device's authentication-server list: 68 bytes.
struct AuthServerEntry {
    static constexpr std::size_t kSize = 68;

    std::uint32_t id = 0;
    std::array<std::uint8_t, 64> name; // UTF-8, NUL-terminated; first byte 0xFF = none

    AuthServerEntry() { name.fill(0xFF); } // the default entry: id 0, no name

    static AuthServerEntry fromBytes(const std::uint8_t *bytes); // kSize bytes
    std::array<std::uint8_t, kSize> toBytes() const;

    bool operator==(const AuthServerEntry &other) const = default; // all 68 bytes
};

// The device information record: 207 bytes, no gaps.
struct DeviceInfoRecord {
    static constexpr std::size_t kSize = 207;

    std::uint32_t serialNumber = 0xFFFFFFFF;
    std::uint32_t auxWord = 0xFFFFFFFF;
    std::uint8_t modeByte = 0xFF;    // 1 = working mode, 0xFF = unconfigured
    std::uint8_t profileByte = 0xFF; // 3 = served by this program, 0xFF = unconfigured
    std::uint8_t status = 0xFF;      // bits 0-2 state, bit 5, bit 6 PIN, bit 7 blocked
    std::array<std::uint8_t, 64> block1;
    std::array<std::uint8_t, 64> block2;
    std::array<std::uint8_t, 64> name;
    std::uint32_t authServerCount = 0xFFFFFFFF;

    // The default is the no-information record.
    DeviceInfoRecord() { block1.fill(0xFF); block2.fill(0xFF); name.fill(0xFF); }

    bool hasInformation() const { return auxWord != 0xFFFFFFFF; }

    static DeviceInfoRecord fromBytes(const std::uint8_t *bytes); // kSize bytes
    std::array<std::uint8_t, kSize> toBytes() const;

    bool operator==(const DeviceInfoRecord &other) const = default;
};

// Answer of requests 21 and 25: u32 from data bytes 0-3 and data byte 4; {0, 0} = none.
struct DeviceAnswer {
    std::uint32_t word = 0;
    std::uint8_t byte = 0;

    bool operator==(const DeviceAnswer &other) const = default;
};

// Data of request 21: year, month 1-12, day, hour, minute, second, weekday (0 = Sunday),
// seven u16 of the given broken-down local time.
std::array<std::uint8_t, 14> dateTimeData(const std::tm &localTime);
