// One file's R 34.11-94 steps with the four encryptions of a step in one 128-bit register.
//
// A single file has only the four independent encryptions of its step, so its speed is the
// latency of one round, not the throughput of many. In a register of four 32-bit words the
// round's chain is 10 dependent instructions (key addition, nibble split, shuffle, OR, two
// byte blends, rotation by two shifts and an OR, XOR), against the scalar round's chain of
// byte extraction, table load and XORs with four lanes' worth of loads and address
// arithmetic competing for the same ports. The key generation and the mixing are vector
// code too, arranged so that little of them waits for the rounds (see stepOneAvx2).
//
// Only the functions marked with the target attribute use these instructions; the rest of
// the build stays portable, and the path runs only where gostDigestKernelSupported says the
// CPU has them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#include "GostLanes.h"
#include "GostStep.h"

#include <immintrin.h>
#include <utility>

// The vector types never cross a call (all of it is inlined here).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace Vorlen::Core::AuthenticationServer::GostLanes {

namespace {

#define VORLEN_AVX2 __attribute__((target("avx2"), always_inline)) inline

struct Tables {
    __m128i low[4], high[4];
    __m128i nibble, odd, upper;
};

VORLEN_AVX2 __m128i lookup(const Tables &t, int j, __m128i lo, __m128i hi)
{
    return _mm_or_si128(_mm_shuffle_epi8(t.low[j], lo), _mm_shuffle_epi8(t.high[j], hi));
}

// F(x): each byte position's S-box pair looked up for the whole register, the four results
// merged by byte blends, then the rotation by 11.
VORLEN_AVX2 __m128i roundF(const Tables &t, __m128i x)
{
    const __m128i lo = _mm_and_si128(x, t.nibble);
    const __m128i hi = _mm_and_si128(_mm_srli_epi32(x, 4), t.nibble);
    const __m128i y01 = _mm_blendv_epi8(lookup(t, 0, lo, hi), lookup(t, 1, lo, hi), t.odd);
    const __m128i y23 = _mm_blendv_epi8(lookup(t, 2, lo, hi), lookup(t, 3, lo, hi), t.odd);
    const __m128i s = _mm_blendv_epi8(y01, y23, t.upper);
    return _mm_or_si128(_mm_slli_epi32(s, 11), _mm_srli_epi32(s, 21));
}

VORLEN_AVX2 Tables loadTables(const NibbleTables &nt)
{
    Tables t;
    for (int j = 0; j < 4; ++j) {
        t.low[j] = _mm_load_si128(reinterpret_cast<const __m128i *>(nt.low + 16 * j));
        t.high[j] = _mm_load_si128(reinterpret_cast<const __m128i *>(nt.high + 16 * j));
    }
    t.nibble = _mm_set1_epi8(0x0f);
    t.odd = _mm_set1_epi32(static_cast<int>(0xff00ff00u));   // bytes 1 and 3 of each word
    t.upper = _mm_set1_epi32(static_cast<int>(0xffff0000u)); // bytes 2 and 3
    return t;
}

constexpr int Order[32] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7,
                           0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};

// A 256-bit value in one register: 64-bit part j in element j.
VORLEN_AVX2 __m256i value(const GostStep::Value256 &x)
{
    return _mm256_set_epi64x(static_cast<long long>(x.w3), static_cast<long long>(x.w2),
                             static_cast<long long>(x.w1), static_cast<long long>(x.w0));
}

// A^k (GostStep::transformA applied k times, k = 1..3) on 64-bit parts: A(y) = (y1, y2, y3,
// y0 ^ y1), A^2(y) = (y2, y3, y0 ^ y1, y1 ^ y2), A^3(y) = (y3, y0 ^ y1, y1 ^ y2, y2 ^ y3).
// Each a permutation of the parts XORed with another under a mask of the parts it feeds.
VORLEN_AVX2 __m256i transformA1(__m256i y)
{
    const __m256i keep = _mm256_set_epi64x(-1, 0, 0, 0);
    return _mm256_xor_si256(_mm256_permute4x64_epi64(y, _MM_SHUFFLE(0, 3, 2, 1)),
                            _mm256_and_si256(_mm256_permute4x64_epi64(y, _MM_SHUFFLE(1, 0, 0, 0)), keep));
}

VORLEN_AVX2 __m256i transformA2(__m256i y)
{
    const __m256i keep = _mm256_set_epi64x(-1, -1, 0, 0);
    return _mm256_xor_si256(_mm256_permute4x64_epi64(y, _MM_SHUFFLE(1, 0, 3, 2)),
                            _mm256_and_si256(_mm256_permute4x64_epi64(y, _MM_SHUFFLE(2, 1, 0, 0)), keep));
}

VORLEN_AVX2 __m256i transformA3(__m256i y)
{
    const __m256i keep = _mm256_set_epi64x(-1, -1, -1, 0);
    return _mm256_xor_si256(_mm256_permute4x64_epi64(y, _MM_SHUFFLE(2, 1, 0, 3)),
                            _mm256_and_si256(_mm256_permute4x64_epi64(y, _MM_SHUFFLE(3, 2, 1, 0)), keep));
}

// The key P(w) as its words 0..3 and 4..7. Key word q is bytes q, 8 + q, 16 + q, 24 + q of
// w: one in-lane byte shuffle gathers the low 16 bits of every key word in the low 128 bits
// and the high 16 bits in the high 128, and a 16-bit interleave joins them.
VORLEN_AVX2 void transformP(__m256i w, __m128i &low, __m128i &high)
{
    const __m256i gather = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, //
                                            0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    const __m256i g = _mm256_shuffle_epi8(w, gather);
    const __m128i lo16 = _mm256_castsi256_si128(g), hi16 = _mm256_extracti128_si256(g, 1);
    low = _mm_unpacklo_epi16(lo16, hi16);
    high = _mm_unpackhi_epi16(lo16, hi16);
}

// Word w of the four keys as the lanes of k[w] (a 4 x 4 transpose of each half).
VORLEN_AVX2 void laneKeys(const __m256i w[4], __m128i k[8])
{
    __m128i low[4], high[4];
    for (int j = 0; j < 4; ++j)
        transformP(w[j], low[j], high[j]);
    for (int half = 0; half < 2; ++half) {
        const __m128i *r = half == 0 ? low : high;
        const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpackhi_epi32(r[0], r[1]);
        const __m128i t2 = _mm_unpacklo_epi32(r[2], r[3]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
        k[4 * half] = _mm_unpacklo_epi64(t0, t2);
        k[4 * half + 1] = _mm_unpackhi_epi64(t0, t2);
        k[4 * half + 2] = _mm_unpacklo_epi64(t1, t3);
        k[4 * half + 3] = _mm_unpackhi_epi64(t1, t3);
    }
}

// Input word J of y broadcast over the register, masked to the output words of psi^N that
// take it, into accumulator J % 4.
template <int N, int J>
VORLEN_AVX2 void psiTerm(__m256i y, __m256i acc[4])
{
    constexpr const GostStep::PsiMasks &m = GostStep::PsiPowerMasks<N>;
    if constexpr ((m.masks[0][J] | m.masks[1][J] | m.masks[2][J] | m.masks[3][J]) != 0) {
        const __m256i pick = J % 2 == 0
            ? _mm256_set1_epi16(0x0100)  // bytes 0, 1 of each 32-bit word
            : _mm256_set1_epi16(0x0302); // bytes 2, 3
        const __m256i dword = _mm256_permutevar8x32_epi32(y, _mm256_set1_epi32(J / 2));
        const __m256i mask = _mm256_set_epi64x(static_cast<long long>(m.masks[3][J]),
                                               static_cast<long long>(m.masks[2][J]),
                                               static_cast<long long>(m.masks[1][J]),
                                               static_cast<long long>(m.masks[0][J]));
        acc[J % 4] = _mm256_xor_si256(acc[J % 4], _mm256_and_si256(_mm256_shuffle_epi8(dword, pick), mask));
    }
}

// psi^N: the XOR of every input word broadcast and masked (GostStep::PsiPowerMasks), in four
// independent accumulators.
template <int N, std::size_t... J>
VORLEN_AVX2 __m256i psiPowerImpl(__m256i y, std::index_sequence<J...>)
{
    __m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    (psiTerm<N, static_cast<int>(J)>(y, acc), ...);
    return _mm256_xor_si256(_mm256_xor_si256(acc[0], acc[1]), _mm256_xor_si256(acc[2], acc[3]));
}

template <int N>
VORLEN_AVX2 __m256i psiPower(__m256i y)
{
    return psiPowerImpl<N>(y, std::make_index_sequence<16>{});
}

} // namespace

// One step: keys W_j = A^(j-1)(H) ^ A^(2(j-1))(M) (^ C3, A(C3) for j = 3, 4), the rounds,
// then H' = psi^61(H ^ psi(M ^ psi^12(S))) = psi^61(H) ^ psi^62(M) ^ psi^74(S) (psi is
// linear). Only psi^74(S) and the keys of the next step wait for the rounds; everything
// of H and M alone is computed alongside them.
__attribute__((target("avx2"))) void stepOneAvx2(const NibbleTables &nt, std::uint64_t h[4], const std::uint8_t *data,
                                                 std::size_t blocks)
{
    const Tables t = loadTables(nt);
    const __m256i c3 = value(GostStep::C3), ac3 = value(GostStep::transformA(GostStep::C3));
    const __m256i oddWords = _mm256_setr_epi32(1, 3, 5, 7, 0, 0, 0, 0), evenWords = _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0);
    __m256i hv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(h));
    for (; blocks > 0; --blocks, data += 32) {
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data));
        const __m256i m2 = transformA2(m), m4 = transformA2(m2), m6 = transformA2(m4);
        const __m256i fixed = _mm256_xor_si256(psiPower<61>(hv), psiPower<62>(m));
        const __m256i w[4] = {_mm256_xor_si256(hv, m), _mm256_xor_si256(transformA1(hv), m2),
                              _mm256_xor_si256(_mm256_xor_si256(transformA2(hv), c3), m4),
                              _mm256_xor_si256(_mm256_xor_si256(transformA3(hv), ac3), m6)};
        __m128i k[8];
        laneKeys(w, k);
        // Lane j: part j of H, N1 its low word, N2 its high word.
        __m128i a = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(hv, evenWords));
        __m128i b = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(hv, oddWords));
        for (int r = 0; r < 32; r += 2) {
            b = _mm_xor_si128(b, roundF(t, _mm_add_epi32(a, k[Order[r]])));
            a = _mm_xor_si128(a, roundF(t, _mm_add_epi32(b, k[Order[r + 1]])));
        }
        // The exchange of the last round is undone: N1 is the value before round 32 (b).
        const __m256i s = _mm256_set_m128i(_mm_unpackhi_epi32(b, a), _mm_unpacklo_epi32(b, a));
        hv = _mm256_xor_si256(fixed, psiPower<74>(s));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(h), hv);
}

} // namespace Vorlen::Core::AuthenticationServer::GostLanes

#endif
