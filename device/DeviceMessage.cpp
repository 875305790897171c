/*
 * Encodes and decodes the device frame and the fixed-size records it carries, all little-endian
 * through putU32 and getU32. build checks the count and copies the data, serialize writes the
 * 3-byte header followed by the data, and parse reads the header and keeps the rest of the buffer.
 * Each record's fromBytes and toBytes use the same offsets, so a record survives a round trip
 * unchanged.
 */
#include "DeviceMessage.h"

#include <algorithm>

namespace {

// Low byte first: 0x12345678 becomes 78 56 34 12.
void putU32(std::uint8_t *out, std::uint32_t v)
{
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v >> 16);
    out[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t getU32(const std::uint8_t *in)
{
    return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 | std::uint32_t(in[3]) << 24;
}

} // namespace

DeviceMessage DeviceMessage::build(std::uint8_t id, const std::vector<std::uint8_t> &data)
{
    return build(id, data.data(), data.size());
}

DeviceMessage DeviceMessage::build(std::uint8_t id, const std::uint8_t *data, std::size_t count)
{
    DeviceMessage message;
    // A length field cannot hold 0xFFFF or more; truncating it would frame garbage.
    if (count >= kNoLength || (count > 0 && data == nullptr))
        return message;
    message.id = id;
    message.length = static_cast<std::uint16_t>(count);
    if (count > 0)
        message.data.assign(data, data + count);
    return message;
}

std::vector<std::uint8_t> DeviceMessage::serialize() const
{
    // Zero-filled, so data shorter than length leaves trailing zeros, and longer data is cut at
    // length; for length 2 the frame is id, 02, 00, then two bytes.
    std::vector<std::uint8_t> frame(kFrameHeaderSize + length, 0);
    frame[0] = id;
    frame[1] = static_cast<std::uint8_t>(length);
    frame[2] = static_cast<std::uint8_t>(length >> 8);
    std::copy_n(data.begin(), std::min<std::size_t>(length, data.size()), frame.begin() + kFrameHeaderSize);
    return frame;
}

DeviceMessage DeviceMessage::parse(const std::vector<std::uint8_t> &buffer)
{
    DeviceMessage message;
    if (buffer.size() < kFrameHeaderSize)
        return message;
    message.id = buffer[0];
    message.length = static_cast<std::uint16_t>(buffer[1] | buffer[2] << 8);
    // The subtraction cannot wrap, because the buffer holds at least the header here.
    if (message.id == MsgNone || message.length == kNoLength || message.length > buffer.size() - kFrameHeaderSize)
        return message;
    message.data.assign(buffer.begin() + kFrameHeaderSize, buffer.end());
    return message;
}

AuthServerEntry AuthServerEntry::fromBytes(const std::uint8_t *bytes)
{
    AuthServerEntry entry;
    entry.id = getU32(bytes);
    std::copy_n(bytes + 4, entry.name.size(), entry.name.begin());
    return entry;
}

std::array<std::uint8_t, AuthServerEntry::kSize> AuthServerEntry::toBytes() const
{
    std::array<std::uint8_t, kSize> bytes{};
    putU32(bytes.data(), id);
    std::copy(name.begin(), name.end(), bytes.begin() + 4);
    return bytes;
}

DeviceInfoRecord DeviceInfoRecord::fromBytes(const std::uint8_t *bytes)
{
    DeviceInfoRecord record;
    record.serialNumber = getU32(bytes);
    record.auxWord = getU32(bytes + 4);
    record.modeByte = bytes[8];
    record.profileByte = bytes[9];
    record.status = bytes[10];
    // The fixed fields take 4+4+1+1+1 = 11 bytes, followed by the three 64-byte blocks at 11, 75
    // and 139 and the count at 203, ending at 207 = kSize.
    std::copy_n(bytes + 11, 64, record.block1.begin());
    std::copy_n(bytes + 75, 64, record.block2.begin());
    std::copy_n(bytes + 139, 64, record.name.begin());
    record.authServerCount = getU32(bytes + 203);
    return record;
}

std::array<std::uint8_t, DeviceInfoRecord::kSize> DeviceInfoRecord::toBytes() const
{
    std::array<std::uint8_t, kSize> bytes{};
    putU32(bytes.data(), serialNumber);
    putU32(bytes.data() + 4, auxWord);
    bytes[8] = modeByte;
    bytes[9] = profileByte;
    bytes[10] = status;
    std::copy(block1.begin(), block1.end(), bytes.begin() + 11);
    std::copy(block2.begin(), block2.end(), bytes.begin() + 75);
    std::copy(name.begin(), name.end(), bytes.begin() + 139);
    putU32(bytes.data() + 203, authServerCount);
    return bytes;
}

std::array<std::uint8_t, 14> dateTimeData(const std::tm &t)
{
    // tm_year and tm_mon are shifted to the full year and to 1-12; tm_wday already counts from 0
    // for Sunday.
    const int fields[7] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday};
    std::array<std::uint8_t, 14> data{};
    for (int i = 0; i < 7; ++i) {
        // Each field becomes a little-endian u16 at offset 2*i; a value of 300 gives 2C 01.
        const auto v = static_cast<std::uint16_t>(fields[i]);
        data[2 * i] = static_cast<std::uint8_t>(v);
        data[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    return data;
}
