// Internal to the GOST primitives: word access and the 32-round cipher kernel.
//
// The round function F(t) = rotl11(S(t)) is four lookups in the expanded tables (the
// rotation is folded into `GostSboxes::rounds`). Rounds are computed in pairs without the
// word exchange: b ^= F(a + k[i]); a ^= F(b + k[j]). A second form runs four independent
// blocks ("lanes") side by side so that their lookups overlap: the hash step uses it with
// four keys, ECB and CFB decryption with one key.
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

// One round's update x ^ F(t), F(t) being the substitution of the four bytes of t and the
// rotation by 11 (four lookups). In the serial modes every round waits for the previous one,
// so the order of the XORs matters: x and the lookups of bytes 0, 1 and 3 (one operation to
// extract each) are combined while the lookup of byte 2 (two operations) is still under
// way. The build keeps the compiler from re-chaining these XORs (GostBuild.cmake).
inline std::uint32_t roundMix(const GostSboxes &s, std::uint32_t x, std::uint32_t t)
{
    const std::uint32_t s0 = s.rounds[0][t & 0xff];
    const std::uint32_t s1 = s.rounds[1][(t >> 8) & 0xff];
    const std::uint32_t s3 = s.rounds[3][t >> 24];
    const std::uint32_t s2 = s.rounds[2][(t >> 16) & 0xff];
    return ((x ^ s0) ^ (s1 ^ s3)) ^ s2;
}

// Round key orders as index lists.
inline constexpr std::uint8_t EncryptOrder[32] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7,
                                                  0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
inline constexpr std::uint8_t DecryptOrder[32] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0,
                                                  7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0};

// One block (a = N1, b = N2): `Rounds` rounds (even) of the key order `Order`. On exit a and
// b hold N1 and N2 after the last round with its exchange kept (the MAC's 16-round cycle).
template <int Rounds, const std::uint8_t *Order>
inline void rounds1(const GostSboxes &s, const std::uint32_t *k, std::uint32_t &a, std::uint32_t &b)
{
    for (int r = 0; r < Rounds; r += 2) {
        b = roundMix(s, b, a + k[Order[r]]);
        a = roundMix(s, a, b + k[Order[r + 1]]);
    }
}

// 32-round cycle of one block. The exchange of the 32nd round is undone, so the output is
// N1 = the value before round 32, N2 = the value computed by round 32.
template <const std::uint8_t *Order>
inline void cycle32(const GostSboxes &s, const std::uint32_t *k, std::uint32_t &n1, std::uint32_t &n2)
{
    std::uint32_t a = n1, b = n2;
    rounds1<32, Order>(s, k, a, b);
    n1 = b;
    n2 = a;
}

// The same on four independent blocks (n1[l], n2[l]), block l under the key words k[l]. The
// lanes are separate variables on purpose: the four lookup chains overlap in the CPU, and
// the compiler has no array to turn into (slower) vector code with lane extractions.
template <const std::uint8_t *Order>
inline void cycle32x4(const GostSboxes &s, const std::uint32_t *const k[4], std::uint32_t n1[4], std::uint32_t n2[4])
{
    const std::uint32_t *k0 = k[0], *k1 = k[1], *k2 = k[2], *k3 = k[3];
    std::uint32_t a0 = n1[0], a1 = n1[1], a2 = n1[2], a3 = n1[3];
    std::uint32_t b0 = n2[0], b1 = n2[1], b2 = n2[2], b3 = n2[3];
    for (int r = 0; r < 32; r += 2) {
        const int i = Order[r], j = Order[r + 1];
        b0 = roundMix(s, b0, a0 + k0[i]);
        b1 = roundMix(s, b1, a1 + k1[i]);
        b2 = roundMix(s, b2, a2 + k2[i]);
        b3 = roundMix(s, b3, a3 + k3[i]);
        a0 = roundMix(s, a0, b0 + k0[j]);
        a1 = roundMix(s, a1, b1 + k1[j]);
        a2 = roundMix(s, a2, b2 + k2[j]);
        a3 = roundMix(s, a3, b3 + k3[j]);
    }
    n1[0] = b0, n1[1] = b1, n1[2] = b2, n1[3] = b3;
    n2[0] = a0, n2[1] = a1, n2[2] = a2, n2[3] = a3;
}

// Encrypts or decrypts (per Order) `count` whole blocks in place with one key, four at a time.
template <const std::uint8_t *Order>
inline void ecbBlocks(const GostSboxes &s, const std::uint32_t k[8], std::uint8_t *p, std::size_t count)
{
    const std::uint32_t *const keys[4] = {k, k, k, k};
    for (; count >= 4; count -= 4, p += 32) {
        std::uint32_t n1[4], n2[4];
        for (int l = 0; l < 4; ++l) {
            n1[l] = load32(p + 8 * l);
            n2[l] = load32(p + 8 * l + 4);
        }
        cycle32x4<Order>(s, keys, n1, n2);
        for (int l = 0; l < 4; ++l) {
            store32(p + 8 * l, n1[l]);
            store32(p + 8 * l + 4, n2[l]);
        }
    }
    for (; count > 0; --count, p += 8) {
        std::uint32_t n1 = load32(p), n2 = load32(p + 4);
        cycle32<Order>(s, k, n1, n2);
        store32(p, n1);
        store32(p + 4, n2);
    }
}

} // namespace Vorlen::Core::AuthenticationServer::GostKernel
