/*
 * Implements GOST ECB and CFB over a caller-owned context. Each entry point unpacks the 32-byte
 * key into eight words on the stack, passes the data to feed, which completes buffered partial
 * blocks and hands runs of whole blocks to a lambda, and wipes the unpacked words afterwards. In
 * CFB, n1 and n2 carry the feedback register between calls.
 */
#include "GostCipher.h"

#include "GostFeed.h"
#include "GostKernel.h"
#include "GostWipe.h"

namespace Vorlen::Core::AuthenticationServer {

using namespace GostKernel;

void gostCipherInit(GostCipherContext &ctx, const std::uint8_t *key, const GostSboxes &table)
{
    ctx.n1 = 0;
    ctx.n2 = 0;
    ctx.key = key;
    ctx.table = &table;
    ctx.pending = 0;
}

void gostMacInit(GostCipherContext &ctx, const std::uint8_t *key, const GostSboxes &table)
{
    gostCipherInit(ctx, key, table);
    // 128 sets bit 7 with zero buffered bytes, the MAC-start mark.
    ctx.pending = PendingMacStart;
}

void gostCipherLoadIv(GostCipherContext &ctx, const std::uint8_t *iv)
{
    ctx.n1 = load32(iv);
    ctx.n2 = load32(iv + 4);
}

void gostCipherWipe(GostCipherContext &ctx)
{
    // Clears the key and table pointers too, so the context needs a new init call before reuse.
    gostWipe(&ctx, sizeof ctx);
}

namespace {

// Order picks the key-word order; both ECB directions share this body and differ only in it.
template <const std::uint8_t *Order>
void ecb(GostCipherContext &ctx, std::uint8_t *data, std::size_t length)
{
    std::uint32_t k[8];
    loadKey(ctx.key, k);
    const GostSboxes &s = *ctx.table;
    feed(ctx, data, length, [&](std::uint8_t *p, std::size_t blocks) { ecbBlocks<Order>(s, k, p, blocks); });
    gostWipe(k, sizeof k);
}

} // namespace

void gostEcbEncrypt(GostCipherContext &ctx, std::uint8_t *data, std::size_t length)
{
    ecb<EncryptOrder>(ctx, data, length);
}

void gostEcbDecrypt(GostCipherContext &ctx, std::uint8_t *data, std::size_t length)
{
    ecb<DecryptOrder>(ctx, data, length);
}

void gostCfbEncrypt(GostCipherContext &ctx, std::uint8_t *data, std::size_t length)
{
    std::uint32_t k[8];
    loadKey(ctx.key, k);
    const GostSboxes &s = *ctx.table;
    // Serial: each gamma is the encryption of the previous ciphertext block.
    feed(ctx, data, length, [&](std::uint8_t *p, std::size_t blocks) {
        // The register is kept in locals and written back once per run, so the next call continues
        // from the last ciphertext block.
        std::uint32_t n1 = ctx.n1, n2 = ctx.n2;
        for (; blocks > 0; --blocks, p += GostBlockSize) {
            cycle32<EncryptOrder>(s, k, n1, n2);
            n1 ^= load32(p);
            n2 ^= load32(p + 4);
            store32(p, n1);
            store32(p + 4, n2);
        }
        ctx.n1 = n1;
        ctx.n2 = n2;
    });
    gostWipe(k, sizeof k);
}

void gostCfbDecrypt(GostCipherContext &ctx, std::uint8_t *data, std::size_t length)
{
    std::uint32_t k[8];
    loadKey(ctx.key, k);
    const GostSboxes &s = *ctx.table;
    // cycle32x4 takes one key per lane; here all four lanes use the same key.
    const std::uint32_t *const keys[4] = {k, k, k, k};
    // The ciphertext is known in advance, so four gammas are computed side by side: the
    // register and the first three ciphertext blocks give the gammas of four blocks.
    feed(ctx, data, length, [&](std::uint8_t *p, std::size_t blocks) {
        std::uint32_t r1 = ctx.n1, r2 = ctx.n2;
        while (blocks > 0) {
            // Fewer than four blocks go one at a time: 6 blocks run as 4, then 1, then 1.
            const std::size_t lanes = blocks >= 4 ? 4 : 1;
            // Lane 0 starts from the register; lanes 1 to 3 are filled from the ciphertext below.
            std::uint32_t g1[4] = {r1}, g2[4] = {r2};
            for (std::size_t l = 1; l < lanes; ++l) {
                g1[l] = load32(p + 8 * (l - 1));
                g2[l] = load32(p + 8 * (l - 1) + 4);
            }
            if (lanes == 4)
                cycle32x4<EncryptOrder>(s, keys, g1, g2);
            else
                cycle32<EncryptOrder>(s, k, g1[0], g2[0]);
            for (std::size_t l = 0; l < lanes; ++l, p += GostBlockSize) {
                // Each ciphertext block is read before being overwritten with plaintext, so after
                // the loop r1 and r2 hold the last ciphertext block, the next register.
                r1 = load32(p);
                r2 = load32(p + 4);
                store32(p, r1 ^ g1[l]);
                store32(p + 4, r2 ^ g2[l]);
            }
            blocks -= lanes;
        }
        ctx.n1 = r1;
        ctx.n2 = r2;
    });
    gostWipe(k, sizeof k);
}

} // namespace Vorlen::Core::AuthenticationServer
