/*
 * Chooses the cipher kernel of the file digest and maps it to the GostLanes functions.
 * gostDigestKernel returns a forced kernel when one is stored in an atomic, otherwise a choice
 * made once: the environment variable's kernel, then the fastest kernel that passes its self-test,
 * then scalar. The selector functions return the encryption and step functions for a kernel; a
 * step selector returns null when the kernel has no vector step of that shape. nibbleTables
 * prepares the S-box tables the vector kernels take, and absorbOne feeds one file's blocks to a
 * one-file step while summing them.
 */
#include "GostDigestKernel.h"

#include "GostKernel.h"
#include "GostLanes.h"
#include "GostStep.h"

#include <atomic>
#include <cstdlib>

namespace Vorlen::Core::AuthenticationServer {

namespace {

// Fastest first; this list also bounds the names gostDigestKernelFromName accepts.
constexpr GostDigestKernel Fastest[] = {GostDigestKernel::Avx512Vbmi, GostDigestKernel::Avx2, GostDigestKernel::Scalar};

GostDigestKernel automaticKernel()
{
    // A name that is unknown, unsupported or fails the self-test is ignored, and the automatic
    // order applies.
    if (const char *named = std::getenv("VORLEN_GOST_KERNEL")) {
        const auto kernel = gostDigestKernelFromName(named);
        if (kernel && gostDigestKernelSelfTest(*kernel))
            return *kernel;
    }
    for (GostDigestKernel kernel : Fastest) {
        if (gostDigestKernelSelfTest(kernel))
            return kernel;
    }
    // Reached only when no kernel, scalar included, passed its self-test.
    return GostDigestKernel::Scalar;
}

// -1: automatic; otherwise the forced kernel's value.
std::atomic<int> forced{-1};

} // namespace

std::string_view gostDigestKernelName(GostDigestKernel kernel)
{
    switch (kernel) {
    case GostDigestKernel::Scalar:
        return "scalar";
    case GostDigestKernel::Avx2:
        return "avx2";
    case GostDigestKernel::Avx512Vbmi:
        return "avx512-vbmi";
    }
    // A value outside the listed enumerators is named "scalar".
    return "scalar";
}

std::optional<GostDigestKernel> gostDigestKernelFromName(std::string_view name)
{
    for (GostDigestKernel kernel : Fastest) {
        if (gostDigestKernelName(kernel) == name)
            return kernel;
    }
    return std::nullopt;
}

bool gostDigestKernelSupported(GostDigestKernel kernel)
{
// The vector kernels are written with GCC's generic vector shuffles: other compilers (the
// clang build of the fuzz targets) run the scalar kernel only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    // __builtin_cpu_supports also checks that the OS saves the wider registers (XCR0).
    switch (kernel) {
    case GostDigestKernel::Scalar:
        return true;
    case GostDigestKernel::Avx2:
        return __builtin_cpu_supports("avx2");
    case GostDigestKernel::Avx512Vbmi:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("avx512vbmi");
    }
    return false;
#else
    return kernel == GostDigestKernel::Scalar;
#endif
}

GostDigestKernel gostDigestKernel()
{
    // The forced value is checked on every call before the cached choice, so forcing takes effect
    // at once; the automatic choice and its self-tests run only on the first unforced call.
    const int f = forced.load(std::memory_order_relaxed);
    if (f >= 0)
        return static_cast<GostDigestKernel>(f);
    // Initialised once, thread-safely; forcing later never changes it.
    static const GostDigestKernel chosen = automaticKernel();
    return chosen;
}

bool gostForceDigestKernel(std::optional<GostDigestKernel> kernel)
{
    if (!kernel) {
        forced.store(-1, std::memory_order_relaxed);
        return true;
    }
    // An unsupported kernel leaves the previous setting in place.
    if (!gostDigestKernelSupported(*kernel))
        return false;
    forced.store(static_cast<int>(*kernel), std::memory_order_relaxed);
    return true;
}

namespace GostLanes {

// low takes the low nibble of the entries for bytes 0 to 15, high the high nibble of the entries
// for bytes 0x00, 0x10 to 0xf0: for j = 1, x = 3, low[19] = bytes[1][3] & 0x0f and high[19] =
// bytes[1][0x30] & 0xf0, four tables of sixteen per array.
NibbleTables nibbleTables(const GostSboxes &s)
{
    NibbleTables t{};
    for (int j = 0; j < 4; ++j) {
        for (int x = 0; x < 16; ++x) {
            t.low[16 * j + x] = static_cast<std::uint8_t>(s.bytes[j][x] & 0x0f);
            t.high[16 * j + x] = static_cast<std::uint8_t>(s.bytes[j][x << 4] & 0xf0);
        }
    }
    return t;
}

void encryptScalar(const GostSboxes &s, const NibbleTables &, Blocks &blocks, int lanes)
{
    // Blocks holds key words by column (key[w][lane]); each group of four lanes starting at 0, 4,
    // 8 is copied into rows for cycle32x4, which encrypts n1 and n2 in place.
    for (int first = 0; first < lanes; first += 4) {
        std::uint32_t keys[4][8];
        for (int l = 0; l < 4; ++l)
            for (int w = 0; w < 8; ++w)
                keys[l][w] = blocks.key[w][first + l];
        const std::uint32_t *const k[4] = {keys[0], keys[1], keys[2], keys[3]};
        GostKernel::cycle32x4<GostKernel::EncryptOrder>(s, k, blocks.n1 + first, blocks.n2 + first);
    }
}

#if !(defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__))
// Never chosen without x86-64 (gostDigestKernelSupported); the scalar kernel stands in.
void encryptAvx2(const GostSboxes &s, const NibbleTables &t, Blocks &b, int lanes) { encryptScalar(s, t, b, lanes); }
void encryptAvx512Vbmi(const GostSboxes &s, const NibbleTables &t, Blocks &b, int lanes) { encryptScalar(s, t, b, lanes); }
// These step stubs do nothing; the selectors below return nullptr in such builds, so they are
// never called through them.
void stepFilesAvx2(const NibbleTables &, std::uint64_t[4][4], const std::uint8_t *const[4], std::size_t, Blocks &) {}
void stepFilesAvx512Vbmi(const NibbleTables &, std::uint64_t[4][4], const std::uint8_t *const[4], std::size_t, Blocks &) {}
void stepFilesPairAvx2(const NibbleTables &, std::uint64_t[8][4], const std::uint8_t *const[8], std::size_t) {}
void stepOneAvx2(const NibbleTables &, std::uint64_t[4], const std::uint8_t *, std::size_t) {}
#endif

StepOne stepOneFunction(GostDigestKernel kernel)
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    // Both vector kernels share the AVX2 one-file step; scalar gets nullptr.
    if (kernel == GostDigestKernel::Avx2 || kernel == GostDigestKernel::Avx512Vbmi)
        return stepOneAvx2;
#else
    (void)kernel;
#endif
    return nullptr;
}

StepFiles stepFilesFunction(GostDigestKernel kernel)
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    switch (kernel) {
    case GostDigestKernel::Avx2:
        return stepFilesAvx2;
    case GostDigestKernel::Avx512Vbmi:
        return stepFilesAvx512Vbmi;
    case GostDigestKernel::Scalar:
        break;
    }
#else
    (void)kernel;
#endif
    return nullptr;
}

StepFilesPair stepFilesPairFunction(GostDigestKernel kernel)
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    // Only AVX2 has the eight-file pair step, matching its eight files side by side in
    // filesSideBySide.
    if (kernel == GostDigestKernel::Avx2)
        return stepFilesPairAvx2;
#else
    (void)kernel;
#endif
    return nullptr;
}

void absorbOne(StepOne stepOne, const NibbleTables &t, std::uint64_t h[4], std::uint64_t sigma[4],
               const std::uint8_t *data, std::size_t blocks)
{
    // In batches, so that the sum's pass leaves the blocks in the first-level cache for the
    // steps.
    constexpr std::size_t Batch = 32;
    // The running sum is kept in a local across all batches and stored back into sigma once at the
    // end.
    GostStep::Value256 sum = {sigma[0], sigma[1], sigma[2], sigma[3]};
    while (blocks > 0) {
        // For 70 blocks the batches are 32, 32 and 6; each batch is summed and then stepped over
        // the same 32 * batch bytes.
        const std::size_t batch = blocks < Batch ? blocks : Batch;
        for (std::size_t b = 0; b < batch; ++b)
            sum = GostStep::add256(sum, GostStep::load256(data + 32 * b));
        // stepOne must not be null; stepOneFunction gives null for the scalar kernel.
        stepOne(t, h, data, batch);
        data += 32 * batch;
        blocks -= batch;
    }
    sigma[0] = sum.w0, sigma[1] = sum.w1, sigma[2] = sum.w2, sigma[3] = sum.w3;
}

Kernel kernelFunction(GostDigestKernel kernel)
{
    switch (kernel) {
    case GostDigestKernel::Avx2:
        return encryptAvx2;
    case GostDigestKernel::Avx512Vbmi:
        return encryptAvx512Vbmi;
    case GostDigestKernel::Scalar:
        break;
    }
    // Scalar falls through to encryptScalar, so unlike the step selectors this one never returns
    // null.
    return encryptScalar;
}

int filesSideBySide(GostDigestKernel kernel)
{
    // The scalar kernel gains nothing beyond the four lanes of one file's step. AVX-512 holds
    // four files' sixteen lanes in one register. AVX2 runs two groups of four files side by
    // side (see GostLanesAvx2.cpp): its rounds alone leave half the vector ports idle.
    switch (kernel) {
    case GostDigestKernel::Scalar:
        return 1;
    case GostDigestKernel::Avx2:
        return 8;
    case GostDigestKernel::Avx512Vbmi:
        return 4;
    }
    return 1;
}

} // namespace GostLanes

} // namespace Vorlen::Core::AuthenticationServer
