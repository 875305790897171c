/*
 * Wraps a message into a serialized protocol-type record, and finds the message inside such a
 * record, trusting the stated length only up to the bytes present.
 */
#include "ProtocolRecord.h"

#include "DeviceMessage.h"

namespace Vorlen::Core::AuthenticationServer {

std::vector<std::uint8_t> toProtocolRecord(const std::uint8_t *message, std::size_t length)
{
    return DeviceMessage::build(MsgProtocol, message, length).serialize();
}

bool protocolRecordMessage(const std::vector<std::uint8_t> &record, const std::uint8_t **message,
                           std::size_t *length)
{
    if (record.size() < kFrameHeaderSize || record[0] != MsgProtocol)
        return false;
    // Bytes 1 and 2 hold the length low byte first: 0x2C, 0x01 give 300, and with only 100 bytes
    // after the header the length becomes 100.
    const std::size_t declared = std::size_t(record[1]) | std::size_t(record[2]) << 8;
    const std::size_t available = record.size() - kFrameHeaderSize;
    *message = record.data() + kFrameHeaderSize;
    *length = declared < available ? declared : available;
    return true;
}

} // namespace Vorlen::Core::AuthenticationServer
