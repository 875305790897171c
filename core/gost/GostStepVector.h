// Internal to the GOST primitives: the key generation and the psi mixing of R 34.11-94 steps
// for four files at once, one file per 64-bit element of a 256-bit vector.
//
// The same operations as GostStep.h on GCC vector types, so that the SIMD kernels' files
// (and only they: every function here is inlined into their target-attributed functions)
// compile them to vector instructions. Lanes of the cipher kernel are numbered 4 j + f for
// the j-th encryption of file f, so that one vector of file values fills four lanes at once.
#pragma once

#include "GostLanes.h"
#include "GostStep.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // vector arguments never cross a call: all inlined

namespace Vorlen::Core::AuthenticationServer::GostStepVector {

#define VORLEN_VECTOR_INLINE __attribute__((always_inline)) inline

using V4 = std::uint64_t __attribute__((vector_size(32)));
using V8 = std::uint32_t __attribute__((vector_size(32)));
using V16 = std::uint16_t __attribute__((vector_size(32)));

// Word i of a 256-bit value for files 0..3 (element f of wi).
struct Value4 {
    V4 w0, w1, w2, w3;
};

VORLEN_VECTOR_INLINE Value4 operator^(const Value4 &x, const Value4 &y)
{
    return {x.w0 ^ y.w0, x.w1 ^ y.w1, x.w2 ^ y.w2, x.w3 ^ y.w3};
}

VORLEN_VECTOR_INLINE Value4 transformA(const Value4 &y)
{
    return {y.w1, y.w2, y.w3, y.w0 ^ y.w1};
}

// As GostStep::psi.
VORLEN_VECTOR_INLINE Value4 psi(const Value4 &y)
{
    const V4 x = (y.w0 ^ (y.w0 >> 16) ^ (y.w0 >> 32) ^ (y.w0 >> 48) ^ y.w3 ^ (y.w3 >> 48)) & 0xffff;
    return {(y.w0 >> 16) | (y.w1 << 48), (y.w1 >> 16) | (y.w2 << 48), (y.w2 >> 16) | (y.w3 << 48),
            (y.w3 >> 16) | (x << 48)};
}

// 16-bit word s of every element copied over its element: one byte shuffle.
template <int S>
VORLEN_VECTOR_INLINE V4 broadcastPart(V4 part)
{
    constexpr V16 pick = {S, S, S, S, 4 + S, 4 + S, 4 + S, 4 + S, 8 + S, 8 + S, 8 + S, 8 + S, 12 + S, 12 + S, 12 + S, 12 + S};
    return reinterpret_cast<V4>(__builtin_shuffle(reinterpret_cast<V16>(part), pick));
}

template <int J>
VORLEN_VECTOR_INLINE V4 broadcastWord(const Value4 &y)
{
    const V4 part = J / 4 == 0 ? y.w0 : J / 4 == 1 ? y.w1 : J / 4 == 2 ? y.w2 : y.w3;
    return broadcastPart<J % 4>(part);
}

template <int N, std::size_t... J>
VORLEN_VECTOR_INLINE Value4 psiPowerImpl(const Value4 &y, std::index_sequence<J...>)
{
    const V4 b[16] = {broadcastWord<static_cast<int>(J)>(y)...};
    constexpr const GostStep::PsiMasks &m = GostStep::PsiPowerMasks<N>;
    return {((b[J] & m.masks[0][J]) ^ ...), ((b[J] & m.masks[1][J]) ^ ...), ((b[J] & m.masks[2][J]) ^ ...),
            ((b[J] & m.masks[3][J]) ^ ...)};
}

template <int N>
VORLEN_VECTOR_INLINE Value4 psiPower(const Value4 &y)
{
    return psiPowerImpl<N>(y, std::make_index_sequence<16>{});
}

// Low 32-bit halves of the four elements, then the high halves.
VORLEN_VECTOR_INLINE V8 splitHalves(V4 x)
{
    return __builtin_shuffle(reinterpret_cast<V8>(x), V8{0, 2, 4, 6, 1, 3, 5, 7});
}

// Eight lanes from two split values x (lanes 4 j + f) and y (lanes 4 (j + 1) + f): their low
// halves, or with High their high halves. Whole 32-byte stores: the rounds load them back
// as such, which a store split in two halves would stall.
template <bool High>
VORLEN_VECTOR_INLINE void storeEight(std::uint32_t *p, V8 x, V8 y)
{
    constexpr V8 pick = High ? V8{4, 5, 6, 7, 12, 13, 14, 15} : V8{0, 1, 2, 3, 8, 9, 10, 11};
    const V8 lanes = __builtin_shuffle(x, y, pick);
    __builtin_memcpy(p, &lanes, sizeof lanes);
}

// Four values of the four files (value j of file f for lanes 4 j + f): their low halves to
// low[0..15] and their high halves to high[0..15].
VORLEN_VECTOR_INLINE void storeLanes(const V4 x[4], std::uint32_t *low, std::uint32_t *high)
{
    const V8 t0 = splitHalves(x[0]), t1 = splitHalves(x[1]), t2 = splitHalves(x[2]), t3 = splitHalves(x[3]);
    storeEight<false>(low, t0, t1);
    storeEight<false>(low + 8, t2, t3);
    storeEight<true>(high, t0, t1);
    storeEight<true>(high + 8, t2, t3);
}

// P(w) of the four files as GostStep::transformP: row q holds key word q in its low half
// and word q + 4 in its high half.
VORLEN_VECTOR_INLINE void transformP(const Value4 &w, V4 rows[4])
{
    rows[0] = w.w0, rows[1] = w.w1, rows[2] = w.w2, rows[3] = w.w3;
    GostStep::transposeParts(rows[0], rows[1], rows[2], rows[3]);
}

// The four keys of a step of each file, and the parts of H as the blocks to encrypt: key j
// of file f in lane 4 j + f.
VORLEN_VECTOR_INLINE void prepareStep(const Value4 &h, const Value4 &m, GostLanes::Blocks &lanes)
{
    const V4 c3[4] = {V4{} + GostStep::C3.w0, V4{} + GostStep::C3.w1, V4{} + GostStep::C3.w2, V4{} + GostStep::C3.w3};
    V4 rows[4][4]; // rows[j][q]: row q of key j
    Value4 u = h, v = m;
    transformP(u ^ v, rows[0]);
    u = transformA(u);
    v = transformA(transformA(v));
    transformP(u ^ v, rows[1]);
    u = transformA(u) ^ Value4{c3[0], c3[1], c3[2], c3[3]};
    v = transformA(transformA(v));
    transformP(u ^ v, rows[2]);
    u = transformA(u);
    v = transformA(transformA(v));
    transformP(u ^ v, rows[3]);
    for (int q = 0; q < 4; ++q) {
        const V4 row[4] = {rows[0][q], rows[1][q], rows[2][q], rows[3][q]};
        storeLanes(row, lanes.key[q], lanes.key[q + 4]);
    }
    const V4 parts[4] = {h.w0, h.w1, h.w2, h.w3};
    storeLanes(parts, lanes.n1, lanes.n2);
}

// Encrypted part j of the four files from lanes 4 j .. 4 j + 3.
VORLEN_VECTOR_INLINE V4 encryptedPart(const GostLanes::Blocks &lanes, int j)
{
    V8 t;
    __builtin_memcpy(&t, lanes.n1 + 4 * j, 16);
    __builtin_memcpy(reinterpret_cast<std::uint32_t *>(&t) + 4, lanes.n2 + 4 * j, 16);
    return reinterpret_cast<V4>(__builtin_shuffle(t, V8{0, 4, 1, 5, 2, 6, 3, 7}));
}

// H <- psi^61(H ^ psi(M ^ psi^12(S))) for the four files.
VORLEN_VECTOR_INLINE Value4 finishStep(const Value4 &h, const Value4 &m, const GostLanes::Blocks &lanes)
{
    const Value4 s = {encryptedPart(lanes, 0), encryptedPart(lanes, 1), encryptedPart(lanes, 2),
                      encryptedPart(lanes, 3)};
    const Value4 x = psi(psiPower<12>(s) ^ m);
    return psiPower<61>(x ^ h);
}

// Block b of each file.
VORLEN_VECTOR_INLINE Value4 loadBlocks(const std::uint8_t *const data[4], std::size_t b)
{
    Value4 m;
    V4 *words[4] = {&m.w0, &m.w1, &m.w2, &m.w3};
    const std::size_t at = 32 * b;
    for (int i = 0; i < 4; ++i)
        *words[i] = V4{GostKernel::load64(data[0] + at + 8 * i), GostKernel::load64(data[1] + at + 8 * i),
                       GostKernel::load64(data[2] + at + 8 * i), GostKernel::load64(data[3] + at + 8 * i)};
    return m;
}

// The chaining values h[f] (words w0..w3 of file f) as vectors, and back.
VORLEN_VECTOR_INLINE Value4 loadChaining(const std::uint64_t h[4][4])
{
    return {V4{h[0][0], h[1][0], h[2][0], h[3][0]}, V4{h[0][1], h[1][1], h[2][1], h[3][1]},
            V4{h[0][2], h[1][2], h[2][2], h[3][2]}, V4{h[0][3], h[1][3], h[2][3], h[3][3]}};
}

VORLEN_VECTOR_INLINE void storeChaining(const Value4 &hv, std::uint64_t h[4][4])
{
    for (int f = 0; f < 4; ++f) {
        h[f][0] = hv.w0[f];
        h[f][1] = hv.w1[f];
        h[f][2] = hv.w2[f];
        h[f][3] = hv.w3[f];
    }
}

// `blocks` steps of four files (see GostLanes::StepFiles); encrypt(lanes) runs the 32 rounds.
// Not forced inline: the kernels call it from a `flatten` function with their own target, so
// that this loop, the helpers above and the rounds all become one body with their
// instructions (a forced inline of target-specific rounds into this portable template would
// be refused).
template <class Encrypt>
void stepFiles(std::uint64_t h[4][4], const std::uint8_t *const data[4], std::size_t blocks,
               GostLanes::Blocks &lanes, const Encrypt &encrypt)
{
    Value4 hv = loadChaining(h);
    for (std::size_t b = 0; b < blocks; ++b) {
        const Value4 m = loadBlocks(data, b);
        prepareStep(hv, m, lanes);
        encrypt(lanes);
        hv = finishStep(hv, m, lanes);
    }
    storeChaining(hv, h);
}

} // namespace Vorlen::Core::AuthenticationServer::GostStepVector

#pragma GCC diagnostic pop
