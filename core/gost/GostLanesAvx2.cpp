// The AVX2 lane kernel: eight blocks per 256-bit register, two registers side by side.
//
// A round substitutes each nibble through one of eight 16-entry S-boxes. VPSHUFB looks up
// sixteen entries at once, but with one table per 128 bits, while each byte position of a
// 32-bit word has its own pair of S-boxes: so each byte position's pair is looked up for the
// whole register and the four results are merged by byte blends. Then the rotation by 11,
// the XOR into the other half and the next round key's addition.
//
// Only the functions marked with the target attribute use these instructions; the rest of
// the build, inline functions of shared headers included, stays portable, and the kernel
// runs only where gostDigestKernelSupported says the CPU has them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#include "GostLanes.h"
#include "GostStepVector.h"

#include <immintrin.h>

// The vector types of the step code never cross a call (all of it is inlined here).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace Vorlen::Core::AuthenticationServer::GostLanes {

namespace {

#define VORLEN_AVX2 __attribute__((target("avx2"), always_inline)) inline

struct Tables {
    __m256i low[4], high[4];
    __m256i nibble, odd, upper;
};

VORLEN_AVX2 __m256i lookup(const Tables &t, int j, __m256i lo, __m256i hi)
{
    return _mm256_or_si256(_mm256_shuffle_epi8(t.low[j], lo), _mm256_shuffle_epi8(t.high[j], hi));
}

VORLEN_AVX2 __m256i roundF(const Tables &t, __m256i x)
{
    const __m256i lo = _mm256_and_si256(x, t.nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(x, 4), t.nibble);
    const __m256i y01 = _mm256_blendv_epi8(lookup(t, 0, lo, hi), lookup(t, 1, lo, hi), t.odd);
    const __m256i y23 = _mm256_blendv_epi8(lookup(t, 2, lo, hi), lookup(t, 3, lo, hi), t.odd);
    const __m256i s = _mm256_blendv_epi8(y01, y23, t.upper);
    return _mm256_or_si256(_mm256_slli_epi32(s, 11), _mm256_srli_epi32(s, 21));
}

constexpr int Order[32] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7,
                           0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};

VORLEN_AVX2 __m256i load(const std::uint32_t *p)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(p));
}

VORLEN_AVX2 void store(std::uint32_t *p, __m256i v)
{
    _mm256_store_si256(reinterpret_cast<__m256i *>(p), v);
}

// Groups of eight lanes starting at lane 8 g, g < Groups, side by side.
template <int Groups>
__attribute__((target("avx2"))) void run(const Tables &t, Blocks &blocks)
{
    __m256i a[Groups], b[Groups];
    for (int g = 0; g < Groups; ++g) {
        a[g] = load(blocks.n1 + 8 * g);
        b[g] = load(blocks.n2 + 8 * g);
    }
#pragma GCC unroll 32
    for (int r = 0; r < 32; r += 2) {
#pragma GCC unroll 2
        for (int g = 0; g < Groups; ++g)
            b[g] = _mm256_xor_si256(b[g], roundF(t, _mm256_add_epi32(a[g], load(blocks.key[Order[r]] + 8 * g))));
#pragma GCC unroll 2
        for (int g = 0; g < Groups; ++g)
            a[g] = _mm256_xor_si256(a[g], roundF(t, _mm256_add_epi32(b[g], load(blocks.key[Order[r + 1]] + 8 * g))));
    }
    // The exchange of the last round is undone: N1 is the value before round 32.
    for (int g = 0; g < Groups; ++g) {
        store(blocks.n1 + 8 * g, b[g]);
        store(blocks.n2 + 8 * g, a[g]);
    }
}

VORLEN_AVX2 Tables loadTables(const NibbleTables &nt)
{
    Tables t;
    for (int j = 0; j < 4; ++j) {
        t.low[j] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(nt.low + 16 * j)));
        t.high[j] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(nt.high + 16 * j)));
    }
    t.nibble = _mm256_set1_epi8(0x0f);
    t.odd = _mm256_set1_epi32(static_cast<int>(0xff00ff00u));   // bytes 1 and 3 of each word
    t.upper = _mm256_set1_epi32(static_cast<int>(0xffff0000u)); // bytes 2 and 3
    return t;
}

// The rounds as the step loop's callable.
struct Rounds {
    Tables t;
    __attribute__((target("avx2"))) void operator()(Blocks &lanes) const { run<2>(t, lanes); }
};

} // namespace

__attribute__((target("avx2"))) void encryptAvx2(const GostSboxes &, const NibbleTables &nt, Blocks &blocks, int lanes)
{
    const Tables t = loadTables(nt);
    if (lanes <= 8)
        run<1>(t, blocks);
    else
        run<2>(t, blocks);
}

__attribute__((target("avx2"), flatten)) void stepFilesAvx2(const NibbleTables &nt, std::uint64_t h[4][4],
                                                            const std::uint8_t *data[4], std::size_t blocks,
                                                            Blocks &lanes)
{
    GostStepVector::stepFiles(h, data, blocks, lanes, Rounds{loadTables(nt)});
}

} // namespace Vorlen::Core::AuthenticationServer::GostLanes

#endif
