// Internal to the GOST primitives: the pieces of one R 34.11-94 step on 256-bit values,
// shared by the one-message hash and the multi-buffer file digest. A step is the key
// generation (stepKeys), four encryptions of the 64-bit parts of H (one per key, done by
// whichever kernel the caller uses) and the psi mixing (stepMix).
#pragma once

#include "GostKernel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace Vorlen::Core::AuthenticationServer::GostStep {

using GostKernel::load64;
using GostKernel::store64;

// A 256-bit value as four little-endian 64-bit parts (w0 = bytes 0..7). Plain members, so
// that the step keeps its values in registers.
struct Value256 {
    std::uint64_t w0, w1, w2, w3;
};

inline Value256 operator^(const Value256 &x, const Value256 &y)
{
    return {x.w0 ^ y.w0, x.w1 ^ y.w1, x.w2 ^ y.w2, x.w3 ^ y.w3};
}

inline Value256 load256(const std::uint8_t *p)
{
    return {load64(p), load64(p + 8), load64(p + 16), load64(p + 24)};
}

inline void store256(std::uint8_t *p, const Value256 &x)
{
    store64(p, x.w0);
    store64(p + 8, x.w1);
    store64(p + 16, x.w2);
    store64(p + 24, x.w3);
}

// Constant C3 of the key generation (C2 = C4 = 0).
inline constexpr Value256 C3 = {0xff00ff00ff00ff00ull, 0x00ff00ff00ff00ffull, 0xff0000ff00ffff00ull,
                         0xff00ffff000000ffull};

// A(y4 || y3 || y2 || y1) = (y1 ^ y2) || y4 || y3 || y2 on 64-bit parts.
inline Value256 transformA(const Value256 &y)
{
    return {y.w1, y.w2, y.w3, y.w0 ^ y.w1};
}

// P sends byte 8i + q of w to byte 4q + i: key word q is byte q of each 64-bit part of w,
// a transpose of the 4 x 8 byte matrix whose rows are the parts. Done as two 4 x 4 byte
// transposes at once (low and high 32-bit halves of each part): swap the off-diagonal
// 2 x 2 blocks, then the off-diagonal bytes inside the blocks. Row q then holds key word q
// in its low half and key word q + 4 in its high half.
// The transposes on the parts x0..x3 (64-bit words, or vectors of them: Word is any type
// with the shift and bit operations).
template <class Word>
inline void transposeParts(Word &x0, Word &x1, Word &x2, Word &x3)
{
    auto swap = [](Word &upper, Word &lower, int shift, std::uint64_t mask) {
        const Word t = ((upper >> shift) ^ lower) & mask;
        upper ^= t << shift;
        lower ^= t;
    };
    swap(x0, x2, 16, 0x0000ffff0000ffffull);
    swap(x1, x3, 16, 0x0000ffff0000ffffull);
    swap(x0, x1, 8, 0x00ff00ff00ff00ffull);
    swap(x2, x3, 8, 0x00ff00ff00ff00ffull);
}

inline void transformP(const Value256 &w, std::uint32_t key[8])
{
    std::uint64_t x0 = w.w0, x1 = w.w1, x2 = w.w2, x3 = w.w3;
    transposeParts(x0, x1, x2, x3);
    key[0] = static_cast<std::uint32_t>(x0);
    key[1] = static_cast<std::uint32_t>(x1);
    key[2] = static_cast<std::uint32_t>(x2);
    key[3] = static_cast<std::uint32_t>(x3);
    key[4] = static_cast<std::uint32_t>(x0 >> 32);
    key[5] = static_cast<std::uint32_t>(x1 >> 32);
    key[6] = static_cast<std::uint32_t>(x2 >> 32);
    key[7] = static_cast<std::uint32_t>(x3 >> 32);
}

// psi(y16 || ... || y1) = (y1 ^ y2 ^ y3 ^ y4 ^ y13 ^ y16) || y16 || ... || y2 on 16-bit parts.
inline Value256 psi(const Value256 &y)
{
    const std::uint64_t x = (y.w0 ^ (y.w0 >> 16) ^ (y.w0 >> 32) ^ (y.w0 >> 48) ^ y.w3 ^ (y.w3 >> 48)) & 0xffff;
    return {(y.w0 >> 16) | (y.w1 << 48), (y.w1 >> 16) | (y.w2 << 48), (y.w2 >> 16) | (y.w3 << 48),
            (y.w3 >> 16) | (x << 48)};
}

// psi^n as a matrix over 16-bit words: bit j of row i is set when input word j is XORed
// into output word i. Built by following psi on the rows: out[i] = in[i + 1] for i < 15,
// out[15] = in[0] ^ in[1] ^ in[2] ^ in[3] ^ in[12] ^ in[15].
using PsiRows = std::array<std::uint16_t, 16>;

constexpr PsiRows psiPowerRows(int n)
{
    PsiRows rows{};
    for (int i = 0; i < 16; ++i)
        rows[i] = static_cast<std::uint16_t>(1u << i);
    for (int k = 0; k < n; ++k) {
        PsiRows next{};
        for (int i = 0; i < 15; ++i)
            next[i] = rows[i + 1];
        next[15] = rows[0] ^ rows[1] ^ rows[2] ^ rows[3] ^ rows[12] ^ rows[15];
        rows = next;
    }
    return rows;
}

// The same matrix for 64-bit parts: masks[o][j] selects the 16-bit lanes of output part o
// that take input word j.
struct PsiMasks {
    std::uint64_t masks[4][16];
};

constexpr PsiMasks psiPowerMasks(int n)
{
    const PsiRows rows = psiPowerRows(n);
    PsiMasks m{};
    for (int o = 0; o < 4; ++o)
        for (int j = 0; j < 16; ++j)
            for (int l = 0; l < 4; ++l)
                if ((rows[4 * o + l] >> j) & 1)
                    m.masks[o][j] |= 0xffffull << (16 * l);
    return m;
}

template <int N>
inline constexpr PsiMasks PsiPowerMasks = psiPowerMasks(N);

// Input word j copied into all four lanes.
inline std::uint64_t broadcastWord(const Value256 &y, int j)
{
    const std::uint64_t parts[4] = {y.w0, y.w1, y.w2, y.w3};
    return ((parts[j / 4] >> (16 * (j % 4))) & 0xffff) * 0x0001000100010001ull;
}

// psi^N in one pass: every output part is the XOR of the broadcast input words under its
// masks (zero masks drop out at compile time). Far shorter a dependency chain than N
// applications of psi.
template <int N, std::size_t... J>
inline Value256 psiPowerImpl(const Value256 &y, std::index_sequence<J...>)
{
    const std::uint64_t b[16] = {broadcastWord(y, static_cast<int>(J))...};
    constexpr const PsiMasks &m = PsiPowerMasks<N>;
    return {((b[J] & m.masks[0][J]) ^ ...), ((b[J] & m.masks[1][J]) ^ ...), ((b[J] & m.masks[2][J]) ^ ...),
            ((b[J] & m.masks[3][J]) ^ ...)};
}

template <int N>
inline Value256 psiPower(const Value256 &y)
{
    return psiPowerImpl<N>(y, std::make_index_sequence<16>{});
}

// The step keys reveal the message block (K1 = P(H ^ M)); callers keep them in one scratch
// array and wipe it once after their steps.
using StepKeys = std::uint32_t[4][8];

// Key generation: K1 = P(H ^ M); then U <- A(U) ^ Cj, V <- A(A(V)), Kj = P(U ^ V).
inline void stepKeys(const Value256 &h, const Value256 &m, StepKeys keys)
{
    Value256 u = h, v = m;
    transformP(u ^ v, keys[0]);
    u = transformA(u);
    v = transformA(transformA(v));
    transformP(u ^ v, keys[1]);
    u = transformA(u) ^ C3;
    v = transformA(transformA(v));
    transformP(u ^ v, keys[2]);
    u = transformA(u);
    v = transformA(transformA(v));
    transformP(u ^ v, keys[3]);
}

// Mixing of the encrypted parts s: H <- psi^61(H ^ psi(M ^ psi^12(S))).
inline Value256 stepMix(const Value256 &h, const Value256 &m, const Value256 &s)
{
    const Value256 x = psi(psiPower<12>(s) ^ m);
    return psiPower<61>(x ^ h);
}

// sigma += m modulo 2^256, as a chain of add-with-carry instructions.
inline Value256 add256(const Value256 &sigma, const Value256 &m)
{
    using Wide = unsigned __int128;
    Wide t = static_cast<Wide>(sigma.w0) + m.w0;
    const std::uint64_t w0 = static_cast<std::uint64_t>(t);
    t = static_cast<Wide>(sigma.w1) + m.w1 + static_cast<std::uint64_t>(t >> 64);
    const std::uint64_t w1 = static_cast<std::uint64_t>(t);
    t = static_cast<Wide>(sigma.w2) + m.w2 + static_cast<std::uint64_t>(t >> 64);
    const std::uint64_t w2 = static_cast<std::uint64_t>(t);
    return {w0, w1, w2, sigma.w3 + m.w3 + static_cast<std::uint64_t>(t >> 64)};
}

} // namespace Vorlen::Core::AuthenticationServer::GostStep
