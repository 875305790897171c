// GOST R 34.11-94 hash function (RFC 5831) over a caller-owned context.
#pragma once

#include "GostSboxes.h"

#include <cstddef>
#include <cstdint>

namespace Vorlen::Core::AuthenticationServer {

inline constexpr std::size_t GostDigestSize = 32;

// Byte i of every 32-byte value holds bits 8i..8i+7 of the 256-bit number.
struct GostHashContext {
    std::uint8_t block[32] = {};   // collects a partial message block
    std::uint8_t h[32] = {};       // chaining value; holds the digest after gostHashFinal
    std::uint8_t sigma[32] = {};   // sum of the message blocks modulo 2^256
    std::uint64_t length = 0;      // message bytes absorbed
    const GostSboxes *table = nullptr;
    std::uint8_t pending = 0;      // bytes waiting in `block` (0..31)
};

void gostHashInit(GostHashContext &ctx, const GostSboxes &table);
void gostHashUpdate(GostHashContext &ctx, const std::uint8_t *data, std::size_t length);
// Finishes the digest into ctx.h and copies it to `digest` (32 bytes) unless that is null.
void gostHashFinal(GostHashContext &ctx, std::uint8_t *digest);
// Clears the whole context.
void gostHashWipe(GostHashContext &ctx);

// One-shot digest with ProtocolSboxes into `digest` (32 bytes).
void protocolDigest(const std::uint8_t *data, std::size_t length, std::uint8_t *digest);

} // namespace Vorlen::Core::AuthenticationServer
