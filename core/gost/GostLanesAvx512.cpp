// The AVX-512 VBMI lane kernel: sixteen blocks per 512-bit register.
//
// VPERMB looks up 64 entries at once, so the nibble's S-box and its byte position index one
// table: entry 16 j + x is S-box row j's value for nibble x. One table for the low nibbles,
// one for the high ones (already shifted into place), VPTERNLOG for mask-and-position, and
// VPROLD for the rotation: nine instructions a round for sixteen blocks.
//
// Only the functions marked with the target attribute use these instructions; the rest of
// the build, inline functions of shared headers included, stays portable, and the kernel
// runs only where gostDigestKernelSupported says the CPU has them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

#include "GostLanes.h"
#include "GostStepVector.h"

// GCC 12's AVX-512 intrinsics pass an intentionally undefined operand that its own
// -Wuninitialized then reports; nothing of ours is uninitialized here.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

// The vector types of the step code never cross a call (all of it is inlined here).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace Vorlen::Core::AuthenticationServer::GostLanes {

namespace {

#define VORLEN_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

struct Tables {
    __m512i low, high, nibble, position;
};

// (x & nibble) | position, the truth table of A & B | C.
constexpr int AndOr = 0xEA;

VORLEN_VBMI __m512i roundF(const Tables &t, __m512i x)
{
    const __m512i lo = _mm512_ternarylogic_epi32(x, t.nibble, t.position, AndOr);
    const __m512i hi = _mm512_ternarylogic_epi32(_mm512_srli_epi32(x, 4), t.nibble, t.position, AndOr);
    const __m512i s = _mm512_or_si512(_mm512_permutexvar_epi8(lo, t.low), _mm512_permutexvar_epi8(hi, t.high));
    return _mm512_rol_epi32(s, 11);
}

constexpr int Order[32] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7,
                           0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};

VORLEN_VBMI Tables loadTables(const NibbleTables &nt)
{
    Tables t;
    t.low = _mm512_load_si512(nt.low);
    t.high = _mm512_load_si512(nt.high);
    t.nibble = _mm512_set1_epi8(0x0f);
    t.position = _mm512_set1_epi32(0x30201000); // byte j of each word: 16 j
    return t;
}

VORLEN_VBMI void run(const Tables &t, Blocks &blocks)
{
    __m512i k[8];
    for (int w = 0; w < 8; ++w)
        k[w] = _mm512_load_si512(blocks.key[w]);
    __m512i a = _mm512_load_si512(blocks.n1), b = _mm512_load_si512(blocks.n2);
    for (int r = 0; r < 32; r += 2) {
        b = _mm512_xor_si512(b, roundF(t, _mm512_add_epi32(a, k[Order[r]])));
        a = _mm512_xor_si512(a, roundF(t, _mm512_add_epi32(b, k[Order[r + 1]])));
    }
    // The exchange of the last round is undone: N1 is the value before round 32.
    _mm512_store_si512(blocks.n1, b);
    _mm512_store_si512(blocks.n2, a);
}

// The rounds as the step loop's callable.
struct Rounds {
    Tables t;
    __attribute__((target("avx512f,avx512bw,avx512vbmi"))) void operator()(Blocks &lanes) const { run(t, lanes); }
};

} // namespace

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void encryptAvx512Vbmi(const GostSboxes &,
                                                                                const NibbleTables &nt,
                                                                                Blocks &blocks, int)
{
    run(loadTables(nt), blocks);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"), flatten)) void stepFilesAvx512Vbmi(
    const NibbleTables &nt, std::uint64_t h[4][4], const std::uint8_t *const data[4], std::size_t blocks,
    Blocks &lanes)
{
    GostStepVector::stepFiles(h, data, blocks, lanes, Rounds{loadTables(nt)});
}

} // namespace Vorlen::Core::AuthenticationServer::GostLanes

#endif
