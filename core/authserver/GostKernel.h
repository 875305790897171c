// Internal to the GOST primitives: word access and the 32-round cipher kernel.
//
// The round function F(t) = rotl11(S(t)) is four lookups in the expanded tables (the
// rotation is folded into `GostSboxes::rounds`). Rounds are computed in pairs without the
// word exchange: b ^= F(a + k[i]); a ^= F(b + k[j]). The kernel runs L independent blocks
// ("lanes") side by side so that their lookups overlap; the hash step uses four lanes with
// four keys, ECB and CFB decryption four lanes with one key.
#pragma once

#include "GostSboxes.h"

#include <cstddef>
#include <cstdint>

namespace Vorlen::Core::AuthenticationServer::GostKernel {

inline std::uint32_t load32(const std::uint8_t *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void store32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline std::uint64_t load64(const std::uint8_t *p)
{
    return static_cast<std::uint64_t>(load32(p)) | static_cast<std::uint64_t>(load32(p + 4)) << 32;
}

inline void store64(std::uint8_t *p, std::uint64_t v)
{
    store32(p, static_cast<std::uint32_t>(v));
    store32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// Eight little-endian key words K0..K7.
inline void loadKey(const std::uint8_t *key, std::uint32_t k[8])
{
    for (int i = 0; i < 8; ++i)
        k[i] = load32(key + 4 * i);
}

inline std::uint32_t roundF(const GostSboxes &s, std::uint32_t t)
{
    return s.rounds[0][t & 0xff] ^ s.rounds[1][(t >> 8) & 0xff] ^ s.rounds[2][(t >> 16) & 0xff]
        ^ s.rounds[3][t >> 24];
}

// Round key orders as index lists.
inline constexpr std::uint8_t EncryptOrder[32] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7,
                                                  0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
inline constexpr std::uint8_t DecryptOrder[32] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0,
                                                  7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0};

// Runs `Rounds` rounds (even) of the key order `Order` on L lanes. Lane l uses the key words
// key[l * KeyStride + 0..7] (KeyStride 0: one key for all lanes). On entry a[l] = N1 and
// b[l] = N2; on exit a[l], b[l] are N1, N2 after the last round with its exchange kept.
template <int L, int KeyStride, int Rounds, const std::uint8_t *Order>
inline void rounds(const GostSboxes &s, const std::uint32_t *key, std::uint32_t *a, std::uint32_t *b)
{
    for (int r = 0; r < Rounds; r += 2) {
        for (int l = 0; l < L; ++l)
            b[l] ^= roundF(s, a[l] + key[l * KeyStride + Order[r]]);
        for (int l = 0; l < L; ++l)
            a[l] ^= roundF(s, b[l] + key[l * KeyStride + Order[r + 1]]);
    }
}

// 32-round cycle of one direction on L blocks held as (n1[l], n2[l]). The exchange of the
// 32nd round is undone, so the outputs are (value before round 32, value of round 32).
template <int L, int KeyStride, const std::uint8_t *Order>
inline void cycle32(const GostSboxes &s, const std::uint32_t *key, std::uint32_t *n1, std::uint32_t *n2)
{
    rounds<L, KeyStride, 32, Order>(s, key, n1, n2);
    for (int l = 0; l < L; ++l) {
        const std::uint32_t t = n1[l];
        n1[l] = n2[l];
        n2[l] = t;
    }
}

// Encrypts or decrypts (per Order) `count` whole blocks in place with one key, four at a time.
template <const std::uint8_t *Order>
inline void ecbBlocks(const GostSboxes &s, const std::uint32_t k[8], std::uint8_t *p, std::size_t count)
{
    for (; count >= 4; count -= 4, p += 32) {
        std::uint32_t n1[4], n2[4];
        for (int l = 0; l < 4; ++l) {
            n1[l] = load32(p + 8 * l);
            n2[l] = load32(p + 8 * l + 4);
        }
        cycle32<4, 0, Order>(s, k, n1, n2);
        for (int l = 0; l < 4; ++l) {
            store32(p + 8 * l, n1[l]);
            store32(p + 8 * l + 4, n2[l]);
        }
    }
    for (; count > 0; --count, p += 8) {
        std::uint32_t n1 = load32(p), n2 = load32(p + 4);
        cycle32<1, 0, Order>(s, k, &n1, &n2);
        store32(p, n1);
        store32(p + 4, n2);
    }
}

} // namespace Vorlen::Core::AuthenticationServer::GostKernel
