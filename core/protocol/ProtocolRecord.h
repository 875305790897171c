// Protocol messages framed as device records: id byte 8, payload length (16-bit
// little-endian), the message.
#pragma once

#include "SecretBytes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Vorlen::Core::AuthenticationServer {

// Messages carry keys and PINs: the record is a secret container too. Empty when the
// message is too long to be framed.
SecretBytes toProtocolRecord(const std::uint8_t *message, std::size_t length);
inline SecretBytes toProtocolRecord(std::span<const std::uint8_t> message)
{
    return toProtocolRecord(message.data(), message.size());
}

// The message a received record carries: the bytes after the head, as many as the head
// announces but never more than the buffer holds. False (nothing set) when the buffer is
// shorter than the head or its id byte is not 8.
bool protocolRecordMessage(std::span<const std::uint8_t> record, const std::uint8_t **message,
                           std::size_t *length);

} // namespace Vorlen::Core::AuthenticationServer
