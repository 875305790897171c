// GOST 28147-89 MAC (imitovstavka), 32 bits.
#pragma once

#include "GostSboxes.h"

#include <cstddef>
#include <cstdint>

namespace Vorlen::Core::AuthenticationServer {

// MAC of `length` bytes under the 32-byte key: each 8-byte block is XORed into the
// accumulator (starting at zero) and the 16-round cycle applied; a final partial block is
// padded with zero bytes; an empty input gives 0. The result is N1 (its 4 bytes
// little-endian give the MAC as a byte string).
std::uint32_t gostMac(const std::uint8_t *key, const GostSboxes &table, const std::uint8_t *data,
                      std::size_t length);

} // namespace Vorlen::Core::AuthenticationServer
