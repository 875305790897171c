// Protocol messages framed as device records: id byte 8, payload length (16-bit
// little-endian), the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Vorlen::Core::AuthenticationServer {

std::vector<std::uint8_t> toProtocolRecord(const std::uint8_t *message, std::size_t length);
inline std::vector<std::uint8_t> toProtocolRecord(const std::vector<std::uint8_t> &message)
{
    return toProtocolRecord(message.data(), message.size());
}

// The message a received record carries: the bytes after the head, as many as the head
// announces but never more than the buffer holds. False (nothing set) when the buffer is
// shorter than the head or its id byte is not 8.
bool protocolRecordMessage(std::span<const std::uint8_t> record, const std::uint8_t **message,
                           std::size_t *length);

} // namespace Vorlen::Core::AuthenticationServer
