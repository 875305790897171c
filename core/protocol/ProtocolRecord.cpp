/*
 * Frames a protocol message as a device record behind a three-byte head (id 8, then the length as
 * 16-bit little-endian) and recovers the message from a received record.
 */
#include "ProtocolRecord.h"

namespace Vorlen::Core::AuthenticationServer {

namespace {
constexpr std::uint8_t kProtocolRecordId = 8;
constexpr std::size_t kRecordHead = 3;
} // namespace

SecretBytes toProtocolRecord(const std::uint8_t *message, std::size_t length)
{
    // Lengths of 0xFFFF and above give an empty record. A length of 300, for example, gives the
    // head 08 2C 01.
    if (length >= 0xFFFF)
        return {};
    SecretBytes record(kRecordHead + length);
    record[0] = kProtocolRecordId;
    record[1] = std::uint8_t(length & 0xFF);
    record[2] = std::uint8_t(length >> 8);
    for (std::size_t i = 0; i < length; ++i)
        record[kRecordHead + i] = message[i];
    return record;
}

bool protocolRecordMessage(std::span<const std::uint8_t> record, const std::uint8_t **message, std::size_t *length)
{
    if (record.size() < kRecordHead || record[0] != kProtocolRecordId)
        return false;
    // A head announcing 40 bytes on a 20-byte buffer yields 17 bytes: 20 minus the head.
    const std::size_t declared = std::size_t(record[1]) | std::size_t(record[2]) << 8;
    const std::size_t available = record.size() - kRecordHead;
    *message = record.data() + kRecordHead;
    *length = declared < available ? declared : available;
    return true;
}

} // namespace Vorlen::Core::AuthenticationServer
