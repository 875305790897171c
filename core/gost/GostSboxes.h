// Substitution tables of the GOST 28147-89 cipher in expanded form.
#pragma once

#include <cstdint>

namespace Vorlen::Core::AuthenticationServer {

// One parameter set as printed in RFC 4357: eight rows K1..K8 of sixteen 4-bit entries,
// K1 acting on the least significant nibble of the 32-bit round value.
using GostSboxRows = std::uint8_t[8][16];

// A parameter set in expanded form.
//   bytes[j][x]  = (K(2j+2)[x >> 4] << 4) | K(2j+1)[x & 15]: substitutes byte j of the
//                  round value (byte 0 least significant); 4 x 256 bytes.
//   rounds[j][x] = bytes[j][x] moved to byte j and rotated left by 11 bits: the round
//                  function is then four lookups and three XORs.
struct GostSboxes {
    std::uint8_t bytes[4][256];
    std::uint32_t rounds[4][256];
};

// Expands a parameter set at compile time (tests build extra sets with it).
constexpr GostSboxes expandGostSboxes(const GostSboxRows &rows)
{
    GostSboxes s{};
    for (int j = 0; j < 4; ++j) {
        for (int x = 0; x < 256; ++x) {
            const std::uint8_t b = static_cast<std::uint8_t>((rows[2 * j + 1][x >> 4] << 4) | rows[2 * j][x & 15]);
            s.bytes[j][x] = b;
            const std::uint32_t w = static_cast<std::uint32_t>(b) << (8 * j);
            s.rounds[j][x] = (w << 11) | (w >> 21);
        }
    }
    return s;
}

// id-Gost28147-89-TestParamSet (1.2.643.2.2.31.0): the cipher in every mode, the MAC, the
// protocol digests, the HMAC and the generator.
extern const GostSboxes ProtocolSboxes;
// id-GostR3411-94-CryptoProParamSet (1.2.643.2.2.30.1): the file digest text only.
extern const GostSboxes FileDigestSboxes;
// id-GostR3411-94-TestParamSet (1.2.643.2.2.30.0): used by no protocol; libgcrypt's
// GOSTR3411_94 hash uses it, so tests and benchmarks compare the hash code on it.
extern const GostSboxes HashTestSboxes;

} // namespace Vorlen::Core::AuthenticationServer
