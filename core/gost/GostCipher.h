// GOST 28147-89 block cipher (RFC 5830): simple replacement (ECB) and gamma with feedback
// (CFB) over caller-owned contexts. No allocation, no exceptions.
#pragma once

#include "GostSboxes.h"

#include <cstddef>
#include <cstdint>

namespace Vorlen::Core::AuthenticationServer {

inline constexpr std::size_t GostKeySize = 32;
inline constexpr std::size_t GostBlockSize = 8;

// Working state of one cipher run (ECB, CFB or MAC). The key is not copied: `key` points
// at the caller's 32 bytes, which must stay alive and unchanged while the context is used.
struct GostCipherContext {
    std::uint32_t n1 = 0;                // feedback register / MAC accumulator, low word
    std::uint32_t n2 = 0;                // high word
    const std::uint8_t *key = nullptr;   // 32 bytes: eight little-endian words K0..K7
    const GostSboxes *table = nullptr;
    // Low 7 bits: bytes held in `buffer` (0..7). Bit 7: set by gostMacInit until the first
    // whole block has been absorbed.
    std::uint8_t pending = 0;
    std::uint8_t buffer[GostBlockSize] = {};
};

// Sets N1 = N2 = 0 and pending = 0, and stores the key and table pointers.
void gostCipherInit(GostCipherContext &ctx, const std::uint8_t *key, const GostSboxes &table);
// Same as gostCipherInit with pending = 128 (MAC accumulation).
void gostMacInit(GostCipherContext &ctx, const std::uint8_t *key, const GostSboxes &table);
// Copies an 8-byte initial vector into N1 (bytes 0..3) and N2 (bytes 4..7), little-endian.
void gostCipherLoadIv(GostCipherContext &ctx, const std::uint8_t *iv);
// Clears the context (register, buffered bytes, pointers).
void gostCipherWipe(GostCipherContext &ctx);

// In place. Input is fed block-wise: bytes first complete a pending partial block (which is
// then processed inside the context), whole blocks are processed in the caller's buffer, and
// a remainder of 1..7 bytes is only copied into the context: those bytes stay unchanged in
// the caller's buffer and are never processed (there is no finishing call). A context is
// therefore meant for one call; a second call continues from the buffered bytes.
void gostEcbEncrypt(GostCipherContext &ctx, std::uint8_t *data, std::size_t length);
void gostEcbDecrypt(GostCipherContext &ctx, std::uint8_t *data, std::size_t length);
// CFB with the register loaded by gostCipherLoadIv; same feeding as ECB, so only the first
// 8 * floor(length / 8) bytes change.
void gostCfbEncrypt(GostCipherContext &ctx, std::uint8_t *data, std::size_t length);
void gostCfbDecrypt(GostCipherContext &ctx, std::uint8_t *data, std::size_t length);

} // namespace Vorlen::Core::AuthenticationServer
