// One file's R 34.11-94 steps with the four encryptions of a step in one 128-bit register.
//
// A single file has only the four independent encryptions of its step, so its speed is the
// latency of one round, not the throughput of many. In a register of four 32-bit words the
// round's chain is 10 dependent instructions (key addition, nibble split, shuffle, OR, two
// byte blends, rotation by two shifts and an OR, XOR), against the scalar round's chain of
// byte extraction, table load and XORs with four lanes' worth of loads and address
// arithmetic competing for the same ports. The key generation and the mixing stay scalar
// (GostStep.h).
//
// Only the functions marked with the target attribute use these instructions; the rest of
// the build stays portable, and the path runs only where gostDigestKernelSupported says the
// CPU has them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#include "GostLanes.h"
#include "GostStep.h"
#include "GostWipe.h"

#include <immintrin.h>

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

// Key word w of the four keys in lane l of k[w].
VORLEN_AVX2 void laneKeys(const GostStep::StepKeys keys, __m128i k[8])
{
    for (int half = 0; half < 2; ++half) {
        const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(keys[0] + 4 * half));
        const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(keys[1] + 4 * half));
        const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(keys[2] + 4 * half));
        const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(keys[3] + 4 * half));
        const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpackhi_epi32(r0, r1);
        const __m128i t2 = _mm_unpacklo_epi32(r2, r3), t3 = _mm_unpackhi_epi32(r2, r3);
        k[4 * half] = _mm_unpacklo_epi64(t0, t2);
        k[4 * half + 1] = _mm_unpackhi_epi64(t0, t2);
        k[4 * half + 2] = _mm_unpacklo_epi64(t1, t3);
        k[4 * half + 3] = _mm_unpackhi_epi64(t1, t3);
    }
}

} // namespace

__attribute__((target("avx2"))) void stepOneAvx2(const NibbleTables &nt, std::uint64_t h[4], const std::uint8_t *data,
                                                 std::size_t blocks)
{
    using namespace GostStep;
    const Tables t = loadTables(nt);
    Value256 hv = {h[0], h[1], h[2], h[3]};
    StepKeys keys;
    for (; blocks > 0; --blocks, data += 32) {
        const Value256 m = load256(data);
        stepKeys(hv, m, keys);
        __m128i k[8];
        laneKeys(keys, k);
        // Lane j: part j of H (N1 its low word, N2 its high word).
        const __m128i p01 = _mm_set_epi64x(static_cast<long long>(hv.w1), static_cast<long long>(hv.w0));
        const __m128i p23 = _mm_set_epi64x(static_cast<long long>(hv.w3), static_cast<long long>(hv.w2));
        const __m128i lowWords = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(p01), _mm_castsi128_ps(p23), _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i highWords = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(p01), _mm_castsi128_ps(p23), _MM_SHUFFLE(3, 1, 3, 1)));
        __m128i a = lowWords, b = highWords;
        for (int r = 0; r < 32; r += 2) {
            b = _mm_xor_si128(b, roundF(t, _mm_add_epi32(a, k[Order[r]])));
            a = _mm_xor_si128(a, roundF(t, _mm_add_epi32(b, k[Order[r + 1]])));
        }
        // The exchange of the last round is undone: N1 is the value before round 32 (b).
        const __m128i s01 = _mm_unpacklo_epi32(b, a), s23 = _mm_unpackhi_epi32(b, a);
        const Value256 s = {static_cast<std::uint64_t>(_mm_cvtsi128_si64(s01)),
                            static_cast<std::uint64_t>(_mm_extract_epi64(s01, 1)),
                            static_cast<std::uint64_t>(_mm_cvtsi128_si64(s23)),
                            static_cast<std::uint64_t>(_mm_extract_epi64(s23, 1))};
        hv = stepMix(hv, m, s);
    }
    h[0] = hv.w0, h[1] = hv.w1, h[2] = hv.w2, h[3] = hv.w3;
    gostWipe(keys, sizeof keys);
}

} // namespace Vorlen::Core::AuthenticationServer::GostLanes

#endif
