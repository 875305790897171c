// HMAC over the GOST R 34.11-94 hash with ProtocolSboxes (HMAC_GOSTR3411, RFC 4357).
#pragma once

#include "GostSboxes.h"

#include <cstddef>
#include <cstdint>

namespace Vorlen::Core::AuthenticationServer {

// Tag = H((key ^ 0x5c..) || H((key ^ 0x36..) || data)) with a 32-byte key used as is.
// Writes 32 bytes to `output`; writes nothing at all when `capacity` is below 32.
void gostHmac(const std::uint8_t *key, const std::uint8_t *data, std::size_t length,
              std::uint8_t *output, std::size_t capacity);
// The same over the hash with another substitution table.
void gostHmac(const GostSboxes &table, const std::uint8_t *key, const std::uint8_t *data,
              std::size_t length, std::uint8_t *output, std::size_t capacity);

} // namespace Vorlen::Core::AuthenticationServer
