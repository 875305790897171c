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
// The eight-file step keeps its 256-bit values word-sliced (Sliced: one register per 16-bit
// word, eight files in it). The key generation's transform A and the mixing's psi only move
// and XOR whole words, so for all eight files they are XORs of registers picked at compile
// time; and two such words in one 256-bit register are exactly the rounds' halves layout,
// with parts 0 and 2 of each file in one group of lanes and parts 1 and 3 in the other. No
// shuffles are needed between the rounds and the rest of the step.
//
// Only the functions marked with the target attribute use these instructions; the rest of
// the build, inline functions of shared headers included, stays portable, and the kernel
// runs only where gostDigestKernelSupported says the CPU has them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#include "GostLanes.h"
#include "GostStep.h"
#include "GostStepVector.h"
#include "GostWipe.h"

#include <array>
#include <immintrin.h>
#include <utility>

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

// Two groups of sixteen lanes, their rounds interleaved: (a, b) under keys k, (c, d) under
// keys l. Afterwards b and d hold N1, a and c N2 (the exchange of the last round undone).
VORLEN_AVX2 void runPair(const Tables &t, Half16 &a, Half16 &b, const Key16 k[8], Half16 &c, Half16 &d,
                         const Key16 l[8])
{
    for (int r = 0; r < 32; r += 2) {
        round(t, b, a, k[Order[r]]);
        round(t, d, c, l[Order[r]]);
        round(t, a, b, k[Order[r + 1]]);
        round(t, c, d, l[Order[r + 1]]);
    }
}

// Eight files' 256-bit values word by word: element f of word[i] is 16-bit word i of file f.
// The step's key generation and mixing move whole words, so in this form they are plain
// XORs of registers (eight files at once) and renamings, with no shuffles.
struct Sliced {
    __m128i word[16];
};

// Eight rows of sixteen words (one file's block or chaining value each) into eight registers
// whose low 128 bits hold word k of the eight rows and whose high 128 bits word k + 8: an
// 8 x 8 transpose of 16-bit elements in each 128-bit half. Its own inverse.
VORLEN_AVX2 void transpose(__m256i r[8])
{
    __m256i t[8], u[8];
#pragma GCC unroll 8
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm256_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 2; ++i) {
        u[4 * i] = _mm256_unpacklo_epi32(t[4 * i], t[4 * i + 2]);
        u[4 * i + 1] = _mm256_unpackhi_epi32(t[4 * i], t[4 * i + 2]);
        u[4 * i + 2] = _mm256_unpacklo_epi32(t[4 * i + 1], t[4 * i + 3]);
        u[4 * i + 3] = _mm256_unpackhi_epi32(t[4 * i + 1], t[4 * i + 3]);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 4; ++i) {
        r[2 * i] = _mm256_unpacklo_epi64(u[i], u[i + 4]);
        r[2 * i + 1] = _mm256_unpackhi_epi64(u[i], u[i + 4]);
    }
}

// Words k and k + 8 of the eight files as one register (the rounds' halves layout).
VORLEN_AVX2 __m256i wordPair(const Sliced &x, int k)
{
    return _mm256_set_m128i(x.word[k + 8], x.word[k]);
}

VORLEN_AVX2 Sliced fromPairs(const __m256i p[8])
{
    Sliced x;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        x.word[k] = _mm256_castsi256_si128(p[k]);
        x.word[k + 8] = _mm256_extracti128_si256(p[k], 1);
    }
    return x;
}

// 32 bytes from each of eight places, as eight files' values.
VORLEN_AVX2 Sliced loadSliced(const std::uint8_t *const rows[8], std::size_t offset)
{
    __m256i r[8];
#pragma GCC unroll 8
    for (int f = 0; f < 8; ++f)
        r[f] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows[f] + offset));
    transpose(r);
    return fromPairs(r);
}

VORLEN_AVX2 void storeSliced(const Sliced &x, std::uint64_t rows[8][4])
{
    __m256i r[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k)
        r[k] = wordPair(x, k);
    transpose(r);
#pragma GCC unroll 8
    for (int f = 0; f < 8; ++f)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(rows[f]), r[f]);
}

// Linear maps over the sixteen words, as matrices over GF(2): bit j of row i is set when
// input word j is XORed into output word i.
using WordRows = std::array<std::uint16_t, 16>;

// A^n (GostStep::transformA n times): A moves the words down by four and puts y1 ^ y2
// (words 0..3 ^ words 4..7) on top.
constexpr WordRows transformARows(int n)
{
    WordRows rows{};
    for (int i = 0; i < 16; ++i)
        rows[i] = static_cast<std::uint16_t>(1u << i);
    for (int k = 0; k < n; ++k) {
        WordRows next{};
        for (int i = 0; i < 12; ++i)
            next[i] = rows[i + 4];
        for (int i = 0; i < 4; ++i)
            next[12 + i] = static_cast<std::uint16_t>(rows[i] ^ rows[i + 4]);
        rows = next;
    }
    return rows;
}

// Word i of a 256-bit constant after A^n.
constexpr std::uint16_t constantWord(const GostStep::Value256 &c, int n, int i)
{
    const std::uint64_t parts[4] = {c.w0, c.w1, c.w2, c.w3};
    const std::uint16_t row = transformARows(n)[i];
    std::uint16_t word = 0;
    for (int j = 0; j < 16; ++j)
        if ((row >> j) & 1)
            word = static_cast<std::uint16_t>(word ^ (parts[j / 4] >> (16 * (j % 4))));
    return word;
}

// The XOR of the words a row names (none: zero), unrolled at compile time.
template <std::uint16_t Row, std::size_t... J>
VORLEN_AVX2 __m128i xorWords(const Sliced &y, std::index_sequence<J...>)
{
    __m128i acc = _mm_setzero_si128();
    ((acc = (Row >> J) & 1 ? _mm_xor_si128(acc, y.word[J]) : acc), ...);
    return acc;
}

template <std::uint16_t Row>
VORLEN_AVX2 __m128i xorWords(const Sliced &y)
{
    return xorWords<Row>(y, std::make_index_sequence<16>{});
}

template <int N, std::size_t... I>
VORLEN_AVX2 Sliced psiPowerImpl(const Sliced &y, std::index_sequence<I...>)
{
    return {{xorWords<GostStep::psiPowerRows(N)[I]>(y)...}};
}

// psi^N (GostStep::psiPower) of the eight files.
template <int N>
VORLEN_AVX2 Sliced psiPower(const Sliced &y)
{
    return psiPowerImpl<N>(y, std::make_index_sequence<16>{});
}

template <std::size_t... I>
VORLEN_AVX2 Sliced xorSliced(const Sliced &x, const Sliced &y, std::index_sequence<I...>)
{
    return {{_mm_xor_si128(x.word[I], y.word[I])...}};
}

VORLEN_AVX2 Sliced operator^(const Sliced &x, const Sliced &y)
{
    return xorSliced(x, y, std::make_index_sequence<16>{});
}

// Word I of the key generation's W for part P: A^P(H) ^ A^2P(M), and C3 added before the
// third part's A (so C3 in the third part's W, A(C3) in the fourth's).
template <int P, int I>
VORLEN_AVX2 __m128i keyWord(const Sliced &h, const Sliced &m)
{
    const __m128i w = _mm_xor_si128(xorWords<transformARows(P)[I]>(h), xorWords<transformARows(2 * P)[I]>(m));
    if constexpr (P < 2)
        return w;
    else
        return _mm_xor_si128(w, _mm_set1_epi16(static_cast<short>(constantWord(GostStep::C3, P - 2, I))));
}

// The round keys P(W) of one part for the eight files, as the rounds' 16-bit halves: key
// word q is bytes q, 8 + q, 16 + q and 24 + q of W, so its low half joins a byte of word
// q / 2 and one of word 4 + q / 2 (low bytes for even q, high bytes for odd q), and its high
// half words 8 + q / 2 and 12 + q / 2.
struct PartKeys {
    __m128i lo[8], hi[8];
};

template <bool HighBytes>
VORLEN_AVX2 __m128i joinBytes(__m128i first, __m128i second, __m128i odd)
{
    if constexpr (HighBytes)
        return _mm_blendv_epi8(_mm_srli_epi16(first, 8), second, odd);
    else
        return _mm_blendv_epi8(first, _mm_slli_epi16(second, 8), odd);
}

template <int P, std::size_t... Q>
VORLEN_AVX2 PartKeys partKeys(const Sliced &h, const Sliced &m, std::index_sequence<Q...>)
{
    const Sliced w = {{keyWord<P, 0>(h, m), keyWord<P, 1>(h, m), keyWord<P, 2>(h, m), keyWord<P, 3>(h, m),
                       keyWord<P, 4>(h, m), keyWord<P, 5>(h, m), keyWord<P, 6>(h, m), keyWord<P, 7>(h, m),
                       keyWord<P, 8>(h, m), keyWord<P, 9>(h, m), keyWord<P, 10>(h, m), keyWord<P, 11>(h, m),
                       keyWord<P, 12>(h, m), keyWord<P, 13>(h, m), keyWord<P, 14>(h, m), keyWord<P, 15>(h, m)}};
    const __m128i odd = _mm_set1_epi16(static_cast<short>(0xff00));
    return {{joinBytes<Q % 2 == 1>(w.word[Q / 2], w.word[4 + Q / 2], odd)...},
            {joinBytes<Q % 2 == 1>(w.word[8 + Q / 2], w.word[12 + Q / 2], odd)...}};
}

template <int P>
VORLEN_AVX2 PartKeys partKeys(const Sliced &h, const Sliced &m)
{
    return partKeys<P>(h, m, std::make_index_sequence<8>{});
}

// The keys of a group of two parts: the first part's in the low 128 bits, the second's in
// the high 128 bits.
VORLEN_AVX2 void groupKeys(const PartKeys &first, const PartKeys &second, Key16 k[8])
{
    const __m256i one = _mm256_set1_epi16(1);
#pragma GCC unroll 8
    for (int q = 0; q < 8; ++q)
        k[q] = {_mm256_set_m128i(second.lo[q], first.lo[q]),
                _mm256_add_epi16(_mm256_set_m128i(second.hi[q], first.hi[q]), one)};
}

// One step of eight files: the keys of the four parts, parts 0 and 2 encrypted in one group
// of lanes and 1 and 3 in the other, then H <- psi^61(H ^ psi(M ^ psi^12(S))).
VORLEN_AVX2 Sliced stepSliced(const Tables &t, const Sliced &h, const Sliced &m, Key16 k[8], Key16 l[8])
{
    groupKeys(partKeys<0>(h, m), partKeys<2>(h, m), k);
    groupKeys(partKeys<1>(h, m), partKeys<3>(h, m), l);

    // Part p: N1 is words 4p (low half) and 4p + 1 (high half), N2 words 4p + 2 and 4p + 3.
    Half16 a = {wordPair(h, 0), wordPair(h, 1)}, b = {wordPair(h, 2), wordPair(h, 3)};
    Half16 c = {wordPair(h, 4), wordPair(h, 5)}, d = {wordPair(h, 6), wordPair(h, 7)};
    runPair(t, a, b, k, c, d, l);
    const __m256i s[8] = {b.lo, b.hi, a.lo, a.hi, d.lo, d.hi, c.lo, c.hi};

    const Sliced x = psiPower<1>(psiPower<12>(fromPairs(s)) ^ m) ^ h;
    return psiPower<61>(x);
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

// The rounds as the four-file step loop's callable.
struct Rounds {
    Tables t;
    __attribute__((target("avx2"))) void operator()(Blocks &lanes) const { run(t, lanes); }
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
                                                                const std::uint8_t *const data[8], std::size_t blocks)
{
    const Tables t = loadTables(nt);
    const std::uint8_t *const rows[8] = {
        reinterpret_cast<const std::uint8_t *>(h[0]), reinterpret_cast<const std::uint8_t *>(h[1]),
        reinterpret_cast<const std::uint8_t *>(h[2]), reinterpret_cast<const std::uint8_t *>(h[3]),
        reinterpret_cast<const std::uint8_t *>(h[4]), reinterpret_cast<const std::uint8_t *>(h[5]),
        reinterpret_cast<const std::uint8_t *>(h[6]), reinterpret_cast<const std::uint8_t *>(h[7])};
    Sliced hv = loadSliced(rows, 0);
    Key16 k[8], l[8]; // the keys reveal the message blocks: wiped below
    for (std::size_t b = 0; b < blocks; ++b)
        hv = stepSliced(t, hv, loadSliced(data, 32 * b), k, l);
    storeSliced(hv, h);
    gostWipe(k, sizeof k);
    gostWipe(l, sizeof l);
}

} // namespace Vorlen::Core::AuthenticationServer::GostLanes

#endif
