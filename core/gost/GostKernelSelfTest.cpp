/*
 * Checks a SIMD digest kernel against the scalar code. First, its 32 rounds on all sixteen lanes
 * are compared with encryptScalar. Then each step function it provides is compared with the
 * one-message hash's chaining value over the same random blocks. One xorshift state runs through
 * both checks, so each check gets fresh data. The scalar kernel passes whenever it is supported.
 */
#include "GostDigestKernel.h"

#include "GostHash.h"
#include "GostLanes.h"
#include "GostStep.h"

#include <cstring>

namespace Vorlen::Core::AuthenticationServer {

namespace {

constexpr std::size_t Files = 8;
constexpr std::size_t Steps = 3;

// Fixed pseudo-random bytes (xorshift64): every lane gets different keys and blocks.
void fill(std::uint8_t *p, std::size_t n, std::uint64_t &x)
{
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        p[i] = static_cast<std::uint8_t>(x >> 29);
    }
}

// The chaining value after `Steps` steps over `data` from the hash's initial value (zero), by
// the one-message hash (the scalar lookups).
GostStep::Value256 scalarChain(const std::uint8_t *data)
{
    GostHashContext ctx;
    gostHashInit(ctx, FileDigestSboxes);
    // Update without final: 32 * Steps bytes are whole blocks, so ctx.h is the chain after exactly
    // Steps steps, with no padding, length block or sum step.
    gostHashUpdate(ctx, data, 32 * Steps);
    const GostStep::Value256 h = GostStep::load256(ctx.h);
    gostHashWipe(ctx);
    return h;
}

bool sameChain(const std::uint64_t h[4], const GostStep::Value256 &expected)
{
    return h[0] == expected.w0 && h[1] == expected.w1 && h[2] == expected.w2 && h[3] == expected.w3;
}

bool roundsMatch(GostDigestKernel kernel, const GostLanes::NibbleTables &tables, std::uint64_t &x)
{
    GostLanes::Blocks expected;
    // Both paths start from the same random N1, N2 and keys; expected is then encrypted in place
    // by the scalar rounds.
    fill(reinterpret_cast<std::uint8_t *>(&expected), sizeof expected, x);
    GostLanes::Blocks got = expected;
    GostLanes::encryptScalar(FileDigestSboxes, tables, expected, GostLanes::MaxLanes);
    GostLanes::kernelFunction(kernel)(FileDigestSboxes, tables, got, GostLanes::MaxLanes);
    return std::memcmp(expected.n1, got.n1, sizeof got.n1) == 0 && std::memcmp(expected.n2, got.n2, sizeof got.n2) == 0;
}

bool stepsMatch(GostDigestKernel kernel, const GostLanes::NibbleTables &tables, std::uint64_t &x)
{
    std::uint8_t data[Files][32 * Steps];
    fill(&data[0][0], sizeof data, x);
    bool ok = true;
    std::uint64_t h[Files][4];
    const std::uint8_t *from[Files];
    auto restart = [&] {
        for (std::size_t f = 0; f < Files; ++f) {
            // Every chain starts at zero, the hash's initial value, as scalarChain does.
            h[f][0] = h[f][1] = h[f][2] = h[f][3] = 0;
            from[f] = data[f];
        }
    };
    if (const GostLanes::StepFiles stepFiles = GostLanes::stepFilesFunction(kernel)) {
        GostLanes::Blocks lanes{};
        restart();
        stepFiles(tables, h, from, Steps, lanes);
        // Only the first four files are compared because the four-file function reads and updates
        // only rows 0..3 of h and from.
        for (std::size_t f = 0; f < 4; ++f)
            ok = sameChain(h[f], scalarChain(data[f])) && ok;
    }
    if (const GostLanes::StepFilesPair stepPair = GostLanes::stepFilesPairFunction(kernel)) {
        restart();
        stepPair(tables, h, from, Steps);
        for (std::size_t f = 0; f < Files; ++f)
            ok = sameChain(h[f], scalarChain(data[f])) && ok;
    }
    if (const GostLanes::StepOne stepOne = GostLanes::stepOneFunction(kernel)) {
        std::uint64_t chain[4] = {};
        // The one-file step is checked on file 0 only, with its own zeroed chain.
        stepOne(tables, chain, data[0], Steps);
        ok = sameChain(chain, scalarChain(data[0])) && ok;
    }
    return ok;
}

} // namespace

bool gostDigestKernelSelfTest(GostDigestKernel kernel)
{
    if (!gostDigestKernelSupported(kernel))
        return false;
    if (kernel == GostDigestKernel::Scalar)
        return true;
    const GostLanes::NibbleTables tables = GostLanes::nibbleTables(FileDigestSboxes);
    // The seed must be nonzero, since xorshift from zero stays zero.
    std::uint64_t x = 0x6A09E667F3BCC908ull;
    return roundsMatch(kernel, tables, x) && stepsMatch(kernel, tables, x);
}

} // namespace Vorlen::Core::AuthenticationServer
