/*
 * Update collects bytes into 32-byte blocks; each block is added into the sum sigma and drives one
 * compression step on the chaining value. Final zero-pads the partial block, then runs one step
 * over the bit length and one over sigma. Both values stay in the context as bytes and are
 * unpacked into 64-bit words for each call. Round keys live in a local StepKeys that is wiped
 * before return.
 */
#include "GostHash.h"

#include "GostKernel.h"
#include "GostStep.h"
#include "GostWipe.h"

#include <cstring>

namespace Vorlen::Core::AuthenticationServer {

using namespace GostKernel;
using namespace GostStep;

namespace {

// One step H <- f(H, M) of the compression function.
Value256 step(const GostSboxes &s, const Value256 &h, const Value256 &m, StepKeys keys)
{
    // stepKeys fills four 8-word keys from h and m; lane l below encrypts 64-bit part l of h under
    // keys[l].
    stepKeys(h, m, keys);

    // The four 64-bit parts of H encrypted side by side, each under its own key.
    std::uint32_t n1[4], n2[4];
    const std::uint64_t parts[4] = {h.w0, h.w1, h.w2, h.w3};
    for (int l = 0; l < 4; ++l) {
        n1[l] = static_cast<std::uint32_t>(parts[l]);
        n2[l] = static_cast<std::uint32_t>(parts[l] >> 32);
    }
    const std::uint32_t *const laneKeys[4] = {keys[0], keys[1], keys[2], keys[3]};
    cycle32x4<EncryptOrder>(s, laneKeys, n1, n2);
    auto join = [&](int l) { return static_cast<std::uint64_t>(n1[l]) | static_cast<std::uint64_t>(n2[l]) << 32; };
    // stepMix combines the four ciphertexts with h and m into the new chaining value.
    return stepMix(h, m, {join(0), join(1), join(2), join(3)});
}

// Message blocks: sum, chaining value.
void absorbBlocks(const GostSboxes &s, Value256 &h, Value256 &sigma, const std::uint8_t *p, std::size_t blocks,
                  StepKeys keys)
{
    for (; blocks > 0; --blocks, p += 32) {
        const Value256 m = load256(p);
        sigma = add256(sigma, m);
        h = step(s, h, m, keys);
    }
}

} // namespace

void gostHashInit(GostHashContext &ctx, const GostSboxes &table)
{
    std::memset(ctx.block, 0, sizeof ctx.block);
    std::memset(ctx.h, 0, sizeof ctx.h);
    std::memset(ctx.sigma, 0, sizeof ctx.sigma);
    ctx.length = 0;
    ctx.table = &table;
    ctx.pending = 0;
}

void gostHashUpdate(GostHashContext &ctx, const std::uint8_t *data, std::size_t length)
{
    if (length == 0)
        return;
    Value256 h = load256(ctx.h), sigma = load256(ctx.sigma);
    StepKeys keys;
    // A partial block from an earlier call is completed first. If the input is too short to
    // complete it, length becomes 0 and only the copy happens.
    if (ctx.pending != 0) {
        const std::size_t take = length < 32u - ctx.pending ? length : 32u - ctx.pending;
        std::memcpy(ctx.block + ctx.pending, data, take);
        ctx.pending = static_cast<std::uint8_t>(ctx.pending + take);
        data += take;
        length -= take;
        if (ctx.pending == 32) {
            absorbBlocks(*ctx.table, h, sigma, ctx.block, 1, keys);
            ctx.length += 32;
            ctx.pending = 0;
        }
    }
    // With 20 bytes pending and length 50: 12 bytes complete the block, 38 remain, giving one
    // block here and 6 bytes left pending.
    const std::size_t blocks = length / 32;
    absorbBlocks(*ctx.table, h, sigma, data, blocks, keys);
    ctx.length += 32 * static_cast<std::uint64_t>(blocks);
    const std::size_t rest = length % 32;
    if (rest != 0) {
        std::memcpy(ctx.block, data + 32 * blocks, rest);
        ctx.pending = static_cast<std::uint8_t>(rest);
    }
    store256(ctx.h, h);
    store256(ctx.sigma, sigma);
    gostWipe(keys, sizeof keys);
}

void gostHashFinal(GostHashContext &ctx, std::uint8_t *digest)
{
    Value256 h = load256(ctx.h), sigma = load256(ctx.sigma);
    StepKeys keys;
    if (ctx.pending != 0) {
        // The padding zeros enter h and sigma, but length counts only the real bytes, so inputs
        // that differ by trailing zeros still differ in the length block.
        std::memset(ctx.block + ctx.pending, 0, 32u - ctx.pending);
        absorbBlocks(*ctx.table, h, sigma, ctx.block, 1, keys);
        ctx.length += ctx.pending;
        ctx.pending = 0;
    }
    // The length block carries the message length in bits as a 256-bit number.
    const Value256 lengthBlock = {ctx.length << 3, ctx.length >> 61, 0, 0};
    h = step(*ctx.table, h, lengthBlock, keys);
    h = step(*ctx.table, h, sigma, keys);
    store256(ctx.h, h);
    store256(ctx.sigma, sigma);
    gostWipe(keys, sizeof keys);
    if (digest != nullptr)
        std::memcpy(digest, ctx.h, GostDigestSize);
}

void gostHashWipe(GostHashContext &ctx)
{
    gostWipe(&ctx, sizeof ctx);
}

void protocolDigest(const std::uint8_t *data, std::size_t length, std::uint8_t *digest)
{
    GostHashContext ctx;
    gostHashInit(ctx, ProtocolSboxes);
    gostHashUpdate(ctx, data, length);
    gostHashFinal(ctx, digest);
    // The context holds the digest and the sum of the data, so it is wiped before return.
    gostHashWipe(ctx);
}

} // namespace Vorlen::Core::AuthenticationServer
