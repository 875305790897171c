// The AVX2 lane kernel: each 32-bit word kept as two registers, the low 16-bit halves of
// sixteen lanes and their high halves.
//
// A round substitutes each nibble through one of eight 16-entry S-boxes. VPSHUFB looks up
// sixteen entries at once with one table per 128 bits, so a register's lookups need one
// table pair per byte position it holds: a register of 16-bit halves holds two positions,
// against four in a register of whole words. Per sixteen lanes and round that is 8 shuffles
// and 2 byte blends instead of 16 and 6. The price is in the arithmetic: the addition of
// the round key is a 16-bit addition whose carry comes from comparing it with the
// saturating one, and the rotation by 11 takes four shifts (two per half) and two ORs. In
// all 33 vector instructions per sixteen lanes and round instead of 46.
//
// One round's chain of dependent instructions is about 11 long, so a single group of
// sixteen lanes leaves issue slots free; two groups side by side (eight files) made the
// rounds about a quarter faster but whole steps no faster where measured, so one group it
// is (see preferredLanes).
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

// The nibble tables by byte position of the word (as in NibbleTables), each in both 128-bit
// halves. The register of low halves holds positions 0 (even bytes) and 1 (odd bytes), the
// register of high halves positions 2 and 3.
struct Tables {
    __m256i low[4], high[4];
    __m256i nibble, odd;
};

// Substitution of the two bytes in each 16-bit element of x: the low halves (p = 0) or the
// high halves (p = 1) of the words.
VORLEN_AVX2 __m256i substitute(const Tables &t, int p, __m256i x)
{
    const __m256i lo = _mm256_and_si256(x, t.nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(x, 4), t.nibble);
    const __m256i even = _mm256_or_si256(_mm256_shuffle_epi8(t.low[2 * p], lo), _mm256_shuffle_epi8(t.high[2 * p], hi));
    const __m256i odd
        = _mm256_or_si256(_mm256_shuffle_epi8(t.low[2 * p + 1], lo), _mm256_shuffle_epi8(t.high[2 * p + 1], hi));
    return _mm256_blendv_epi8(even, odd, t.odd);
}

// A 32-bit value of sixteen lanes.
struct Half16 {
    __m256i lo, hi;
};

// A round key word: its low halves and its high halves plus one (see addKey).
struct Key16 {
    __m256i lo, hiPlusOne;
};

// x + k modulo 2^32. The low halves' sum wrapped exactly where it differs from the
// saturating sum; the mask of that comparison is -1 where it did not wrap, which turns the
// "+ 1" folded into the key's high half back into + 0.
VORLEN_AVX2 Half16 addKey(const Half16 &x, const Key16 &k)
{
    const __m256i lo = _mm256_add_epi16(x.lo, k.lo);
    const __m256i noCarry = _mm256_cmpeq_epi16(lo, _mm256_adds_epu16(x.lo, k.lo));
    return {lo, _mm256_add_epi16(_mm256_add_epi16(x.hi, k.hiPlusOne), noCarry)};
}

// y ^ F(x + k): substitution, rotation by 11 (each half takes 11 bits of its own and 5 of
// the other's), XOR.
VORLEN_AVX2 Half16 round(const Tables &t, const Half16 &y, const Half16 &x, const Key16 &k)
{
    const Half16 sum = addKey(x, k);
    const __m256i lo = substitute(t, 0, sum.lo);
    const __m256i hi = substitute(t, 1, sum.hi);
    const __m256i rotatedLo = _mm256_or_si256(_mm256_slli_epi16(lo, 11), _mm256_srli_epi16(hi, 5));
    const __m256i rotatedHi = _mm256_or_si256(_mm256_slli_epi16(hi, 11), _mm256_srli_epi16(lo, 5));
    return {_mm256_xor_si256(y.lo, rotatedLo), _mm256_xor_si256(y.hi, rotatedHi)};
}

VORLEN_AVX2 __m256i load(const std::uint32_t *p)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(p));
}

VORLEN_AVX2 void store(std::uint32_t *p, __m256i v)
{
    _mm256_store_si256(reinterpret_cast<__m256i *>(p), v);
}

// Words of lanes 0..15 from p as halves: 16-bit element 2 i holds lane i, element 2 i + 1
// lane 8 + i (any fixed order of the lanes will do).
VORLEN_AVX2 Half16 split(const std::uint32_t *p)
{
    const __m256i a = load(p), b = load(p + 8);
    return {_mm256_blend_epi16(a, _mm256_slli_epi32(b, 16), 0xAA), _mm256_blend_epi16(_mm256_srli_epi32(a, 16), b, 0xAA)};
}

VORLEN_AVX2 void join(std::uint32_t *p, const Half16 &x)
{
    store(p, _mm256_blend_epi16(x.lo, _mm256_slli_epi32(x.hi, 16), 0xAA));
    store(p + 8, _mm256_blend_epi16(_mm256_srli_epi32(x.lo, 16), x.hi, 0xAA));
}

constexpr int Order[32] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7,
                           0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};

VORLEN_AVX2 void run(const Tables &t, Blocks &blocks)
{
    Key16 k[8];
    const __m256i one = _mm256_set1_epi16(1);
    for (int w = 0; w < 8; ++w) {
        const Half16 key = split(blocks.key[w]);
        k[w] = {key.lo, _mm256_add_epi16(key.hi, one)};
    }
    Half16 a = split(blocks.n1), b = split(blocks.n2);
    for (int r = 0; r < 32; r += 2) {
        b = round(t, b, a, k[Order[r]]);
        a = round(t, a, b, k[Order[r + 1]]);
    }
    // The exchange of the last round is undone: N1 is the value before round 32.
    join(blocks.n1, b);
    join(blocks.n2, a);
}

VORLEN_AVX2 Tables loadTables(const NibbleTables &nt)
{
    Tables t;
    for (int j = 0; j < 4; ++j) {
        t.low[j] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(nt.low + 16 * j)));
        t.high[j] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(nt.high + 16 * j)));
    }
    t.nibble = _mm256_set1_epi8(0x0f);
    t.odd = _mm256_set1_epi16(static_cast<short>(0xff00));
    return t;
}

// The rounds as the step loop's callable.
struct Rounds {
    Tables t;
    __attribute__((target("avx2"))) void operator()(Blocks &lanes) const { run(t, lanes); }
};

} // namespace

__attribute__((target("avx2"))) void encryptAvx2(const GostSboxes &, const NibbleTables &nt, Blocks &blocks, int)
{
    run(loadTables(nt), blocks);
}

__attribute__((target("avx2"), flatten)) void stepFilesAvx2(const NibbleTables &nt, std::uint64_t h[4][4],
                                                            const std::uint8_t *const data[4], std::size_t blocks,
                                                            Blocks &lanes)
{
    GostStepVector::stepFiles(h, data, blocks, lanes, Rounds{loadTables(nt)});
}

} // namespace Vorlen::Core::AuthenticationServer::GostLanes

#endif
