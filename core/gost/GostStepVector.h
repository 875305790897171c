// Internal to the GOST primitives: the key generation and the psi mixing of R 34.11-94 steps
// for four files at once, one file per 64-bit element of a 256-bit vector.
//
// The same operations as GostStep.h on GCC vector types, so that the SIMD kernels' files
// (and only they: every function here is inlined into their target-attributed functions)
// compile them to vector instructions. The files come in sets of four; lanes of the cipher
// kernel are numbered 16 s + 4 j + f for the j-th encryption of file f of set s, so that one
// vector of a set's values fills four lanes at once.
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

// Writes the low halves of x to lanes 4 j .. 4 j + 3 of `low`, the high halves to `high`.
VORLEN_VECTOR_INLINE void storeLanes(V4 x, std::uint32_t *low, std::uint32_t *high, int j)
{
    const V8 t = splitHalves(x);
    const std::uint32_t *halves = reinterpret_cast<const std::uint32_t *>(&t);
    __builtin_memcpy(low + 4 * j, halves, 16);
    __builtin_memcpy(high + 4 * j, halves + 4, 16);
}

// Key j = P(w) of the four files into lanes `base` + 4 j + f: as GostStep::transformP, with
// key word q in the low half of row q and word q + 4 in its high half.
VORLEN_VECTOR_INLINE void transformP(const Value4 &w, GostLanes::Blocks &lanes, int base, int j)
{
    V4 x0 = w.w0, x1 = w.w1, x2 = w.w2, x3 = w.w3;
    GostStep::transposeParts(x0, x1, x2, x3);
    storeLanes(x0, lanes.key[0] + base, lanes.key[4] + base, j);
    storeLanes(x1, lanes.key[1] + base, lanes.key[5] + base, j);
    storeLanes(x2, lanes.key[2] + base, lanes.key[6] + base, j);
    storeLanes(x3, lanes.key[3] + base, lanes.key[7] + base, j);
}

// The four keys of a step of each file, and the parts of H as the blocks to encrypt, into
// the sixteen lanes from `base`.
VORLEN_VECTOR_INLINE void prepareStep(const Value4 &h, const Value4 &m, GostLanes::Blocks &lanes, int base)
{
    const V4 c3[4] = {V4{} + GostStep::C3.w0, V4{} + GostStep::C3.w1, V4{} + GostStep::C3.w2, V4{} + GostStep::C3.w3};
    Value4 u = h, v = m;
    transformP(u ^ v, lanes, base, 0);
    u = transformA(u);
    v = transformA(transformA(v));
    transformP(u ^ v, lanes, base, 1);
    u = transformA(u) ^ Value4{c3[0], c3[1], c3[2], c3[3]};
    v = transformA(transformA(v));
    transformP(u ^ v, lanes, base, 2);
    u = transformA(u);
    v = transformA(transformA(v));
    transformP(u ^ v, lanes, base, 3);
    storeLanes(h.w0, lanes.n1 + base, lanes.n2 + base, 0);
    storeLanes(h.w1, lanes.n1 + base, lanes.n2 + base, 1);
    storeLanes(h.w2, lanes.n1 + base, lanes.n2 + base, 2);
    storeLanes(h.w3, lanes.n1 + base, lanes.n2 + base, 3);
}

// Encrypted part j of the four files from lanes base + 4 j .. base + 4 j + 3.
VORLEN_VECTOR_INLINE V4 encryptedPart(const GostLanes::Blocks &lanes, int base, int j)
{
    V8 t;
    __builtin_memcpy(&t, lanes.n1 + base + 4 * j, 16);
    __builtin_memcpy(reinterpret_cast<std::uint32_t *>(&t) + 4, lanes.n2 + base + 4 * j, 16);
    return reinterpret_cast<V4>(__builtin_shuffle(t, V8{0, 4, 1, 5, 2, 6, 3, 7}));
}

// H <- psi^61(H ^ psi(M ^ psi^12(S))) for the four files.
VORLEN_VECTOR_INLINE Value4 finishStep(const Value4 &h, const Value4 &m, const GostLanes::Blocks &lanes, int base)
{
    const Value4 s = {encryptedPart(lanes, base, 0), encryptedPart(lanes, base, 1), encryptedPart(lanes, base, 2),
                      encryptedPart(lanes, base, 3)};
    const Value4 x = psi(psiPower<12>(s) ^ m);
    return psiPower<61>(x ^ h);
}

// Message block of each of four files.
VORLEN_VECTOR_INLINE Value4 loadBlocks(const std::uint8_t *const data[4])
{
    Value4 m;
    V4 *words[4] = {&m.w0, &m.w1, &m.w2, &m.w3};
    for (int i = 0; i < 4; ++i)
        *words[i] = V4{GostKernel::load64(data[0] + 8 * i), GostKernel::load64(data[1] + 8 * i),
                       GostKernel::load64(data[2] + 8 * i), GostKernel::load64(data[3] + 8 * i)};
    return m;
}

// The chaining values h[f] (words w0..w3 of file f) as vectors, and back.
VORLEN_VECTOR_INLINE Value4 loadChaining(const std::uint64_t h[][4])
{
    return {V4{h[0][0], h[1][0], h[2][0], h[3][0]}, V4{h[0][1], h[1][1], h[2][1], h[3][1]},
            V4{h[0][2], h[1][2], h[2][2], h[3][2]}, V4{h[0][3], h[1][3], h[2][3], h[3][3]}};
}

VORLEN_VECTOR_INLINE void storeChaining(const Value4 &hv, std::uint64_t h[][4])
{
    for (int f = 0; f < 4; ++f) {
        h[f][0] = hv.w0[f];
        h[f][1] = hv.w1[f];
        h[f][2] = hv.w2[f];
        h[f][3] = hv.w3[f];
    }
}

// `blocks` steps of 4 Sets files (see GostLanes::StepFiles); encrypt(lanes) runs the 32
// rounds on the 16 Sets lanes.
// Not forced inline: the kernels call it from a `flatten` function with their own target, so
// that this loop, the helpers above and the rounds all become one body with their
// instructions (a forced inline of target-specific rounds into this portable template would
// be refused).
template <int Sets, class Encrypt>
void stepFiles(std::uint64_t h[][4], const std::uint8_t *data[], std::size_t blocks, GostLanes::Blocks &lanes,
               const Encrypt &encrypt)
{
    static_assert(Sets * 16 <= GostLanes::MaxLanes);
    Value4 hv[Sets];
    for (int s = 0; s < Sets; ++s)
        hv[s] = loadChaining(h + 4 * s);
    for (std::size_t b = 0; b < blocks; ++b) {
        Value4 m[Sets];
        for (int s = 0; s < Sets; ++s) {
            const std::uint8_t *const set[4] = {data[4 * s] + 32 * b, data[4 * s + 1] + 32 * b,
                                                data[4 * s + 2] + 32 * b, data[4 * s + 3] + 32 * b};
            m[s] = loadBlocks(set);
            prepareStep(hv[s], m[s], lanes, 16 * s);
        }
        encrypt(lanes);
        for (int s = 0; s < Sets; ++s)
            hv[s] = finishStep(hv[s], m[s], lanes, 16 * s);
    }
    for (int s = 0; s < Sets; ++s)
        storeChaining(hv[s], h + 4 * s);
}

} // namespace Vorlen::Core::AuthenticationServer::GostStepVector

#pragma GCC diagnostic pop
