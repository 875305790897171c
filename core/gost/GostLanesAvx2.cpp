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
// One round's chain of dependent instructions is about 11 long, and a group of sixteen
// lanes alone runs at that chain's pace (about 17 cycles a round where measured) with half
// the vector ports idle. Two groups side by side (eight files: runPair) fill them, but only
// if all their state stays in the sixteen registers: a state half spilled to the stack puts
// a store and a reload on the chain. So the round is written out in assembly with five
// temporaries, the S-box tables and masks are read from memory where they are used (the
// loads are off the chain), and two groups' state takes the remaining eight registers.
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
// halves, and the masks of a round. The register of low halves holds positions 0 (even
// bytes) and 1 (odd bytes), the register of high halves positions 2 and 3. Kept in memory:
// the round loads each where it uses it.
struct alignas(32) Tables {
    __m256i low[4], high[4];
    __m256i nibble; // 0x0f in every byte
    __m256i odd;    // 0xff in the odd bytes: where the blend takes the odd positions' lookups
};

// A 32-bit value of sixteen lanes.
struct Half16 {
    __m256i lo, hi;
};

// A round key word: its low halves and its high halves plus one (see round).
struct Key16 {
    __m256i lo, hiPlusOne;
};

// y ^= F(x + k) for sixteen lanes.
//
// x + k modulo 2^32: the low halves' sum wrapped exactly where it differs from the
// saturating sum; the mask of that comparison is -1 where it did not wrap, which turns the
// "+ 1" folded into the key's high half back into + 0. Then each half's two byte positions
// are looked up (low and high nibbles, even and odd bytes, blended), the rotation by 11
// takes 11 bits of each half and 5 of the other's, and the result is XORed into y.
VORLEN_AVX2 void round(const Tables &t, Half16 &y, const Half16 &x, const Key16 &k)
{
    __m256i t0, t1, t2, t3, t4;
    __asm__("vpaddw    %[kl], %[xl], %[t0]\n\t" // t0 = low halves of x + k
            "vpaddusw  %[kl], %[xl], %[t1]\n\t"
            "vpcmpeqw  %[t1], %[t0], %[t1]\n\t" // t1 = -1 where no carry
            "vpaddw    %[kh], %[xh], %[t2]\n\t"
            "vpaddw    %[t1], %[t2], %[t2]\n\t" // t2 = high halves of x + k
            // S-boxes of the low halves: t0 -> t3
            "vpsrlw    $4, %[t0], %[t1]\n\t"
            "vpand     %[nib], %[t0], %[t0]\n\t"
            "vpand     %[nib], %[t1], %[t1]\n\t"
            "vmovdqa   %[l0], %[t3]\n\t"
            "vpshufb   %[t0], %[t3], %[t3]\n\t"
            "vmovdqa   %[h0], %[t4]\n\t"
            "vpshufb   %[t1], %[t4], %[t4]\n\t"
            "vpor      %[t4], %[t3], %[t3]\n\t" // position 0
            "vmovdqa   %[l1], %[t4]\n\t"
            "vpshufb   %[t0], %[t4], %[t4]\n\t"
            "vmovdqa   %[h1], %[t0]\n\t"
            "vpshufb   %[t1], %[t0], %[t0]\n\t"
            "vpor      %[t0], %[t4], %[t4]\n\t" // position 1
            "vmovdqa   %[odd], %[t0]\n\t"
            "vpblendvb %[t0], %[t4], %[t3], %[t3]\n\t"
            // S-boxes of the high halves: t2 -> t2
            "vpsrlw    $4, %[t2], %[t1]\n\t"
            "vpand     %[nib], %[t2], %[t2]\n\t"
            "vpand     %[nib], %[t1], %[t1]\n\t"
            "vmovdqa   %[l2], %[t4]\n\t"
            "vpshufb   %[t2], %[t4], %[t4]\n\t"
            "vmovdqa   %[h2], %[t0]\n\t"
            "vpshufb   %[t1], %[t0], %[t0]\n\t"
            "vpor      %[t0], %[t4], %[t4]\n\t" // position 2
            "vmovdqa   %[l3], %[t0]\n\t"
            "vpshufb   %[t2], %[t0], %[t0]\n\t"
            "vmovdqa   %[h3], %[t2]\n\t"
            "vpshufb   %[t1], %[t2], %[t2]\n\t"
            "vpor      %[t2], %[t0], %[t0]\n\t" // position 3
            "vmovdqa   %[odd], %[t2]\n\t"
            "vpblendvb %[t2], %[t0], %[t4], %[t2]\n\t"
            // rotation by 11 across the halves, and the XOR into y
            "vpsllw    $11, %[t3], %[t0]\n\t"
            "vpsrlw    $5, %[t2], %[t1]\n\t"
            "vpor      %[t1], %[t0], %[t0]\n\t"
            "vpsllw    $11, %[t2], %[t1]\n\t"
            "vpsrlw    $5, %[t3], %[t3]\n\t"
            "vpor      %[t3], %[t1], %[t1]\n\t"
            "vpxor     %[t0], %[yl], %[yl]\n\t"
            "vpxor     %[t1], %[yh], %[yh]"
            : [yl] "+x"(y.lo), [yh] "+x"(y.hi), [t0] "=&x"(t0), [t1] "=&x"(t1), [t2] "=&x"(t2), [t3] "=&x"(t3),
              [t4] "=&x"(t4)
            : [xl] "x"(x.lo), [xh] "x"(x.hi), [kl] "m"(k.lo), [kh] "m"(k.hiPlusOne), [nib] "m"(t.nibble),
              [odd] "m"(t.odd), [l0] "m"(t.low[0]), [h0] "m"(t.high[0]), [l1] "m"(t.low[1]), [h1] "m"(t.high[1]),
              [l2] "m"(t.low[2]), [h2] "m"(t.high[2]), [l3] "m"(t.low[3]), [h3] "m"(t.high[3]));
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

VORLEN_AVX2 void splitKeys(const Blocks &blocks, Key16 k[8])
{
    const __m256i one = _mm256_set1_epi16(1);
    for (int w = 0; w < 8; ++w) {
        const Half16 key = split(blocks.key[w]);
        k[w] = {key.lo, _mm256_add_epi16(key.hi, one)};
    }
}

constexpr int Order[32] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7,
                           0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};

VORLEN_AVX2 void run(const Tables &t, Blocks &blocks)
{
    Key16 k[8];
    splitKeys(blocks, k);
    Half16 a = split(blocks.n1), b = split(blocks.n2);
    for (int r = 0; r < 32; r += 2) {
        round(t, b, a, k[Order[r]]);
        round(t, a, b, k[Order[r + 1]]);
    }
    // The exchange of the last round is undone: N1 is the value before round 32.
    join(blocks.n1, b);
    join(blocks.n2, a);
}

// Two groups of sixteen lanes, their rounds interleaved.
VORLEN_AVX2 void runPair(const Tables &t, Blocks &first, Blocks &second)
{
    Key16 k[8], l[8];
    splitKeys(first, k);
    splitKeys(second, l);
    Half16 a = split(first.n1), b = split(first.n2), c = split(second.n1), d = split(second.n2);
    for (int r = 0; r < 32; r += 2) {
        round(t, b, a, k[Order[r]]);
        round(t, d, c, l[Order[r]]);
        round(t, a, b, k[Order[r + 1]]);
        round(t, c, d, l[Order[r + 1]]);
    }
    join(first.n1, b);
    join(first.n2, a);
    join(second.n1, d);
    join(second.n2, c);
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

// The rounds as the step loops' callables.
struct Rounds {
    Tables t;
    __attribute__((target("avx2"))) void operator()(Blocks &lanes) const { run(t, lanes); }
};

struct RoundsPair {
    Tables t;
    __attribute__((target("avx2"))) void operator()(Blocks &first, Blocks &second) const
    {
        runPair(t, first, second);
    }
};

} // namespace

__attribute__((target("avx2"))) void encryptAvx2(const GostSboxes &, const NibbleTables &nt, Blocks &blocks, int)
{
    const Tables t = loadTables(nt);
    run(t, blocks);
}

__attribute__((target("avx2"), flatten)) void stepFilesAvx2(const NibbleTables &nt, std::uint64_t h[4][4],
                                                            const std::uint8_t *const data[4], std::size_t blocks,
                                                            Blocks &lanes)
{
    GostStepVector::stepFiles(h, data, blocks, lanes, Rounds{loadTables(nt)});
}

__attribute__((target("avx2"), flatten)) void stepFilesPairAvx2(const NibbleTables &nt, std::uint64_t h[8][4],
                                                                const std::uint8_t *const data[8], std::size_t blocks,
                                                                Blocks lanes[2])
{
    GostStepVector::stepFilesPair(h, data, blocks, lanes, RoundsPair{loadTables(nt)});
}

} // namespace Vorlen::Core::AuthenticationServer::GostLanes

#endif
