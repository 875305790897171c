/*
 * Computes the 32-bit MAC by expanding the key into eight round words and letting feed pass whole
 * 8-byte blocks to absorb, which XORs each into n1/n2 and applies 16 encryption rounds; a buffered
 * remainder is zero-padded and absorbed last.
 */
#include "GostMac.h"

#include "GostCipher.h"
#include "GostFeed.h"
#include "GostKernel.h"
#include "GostWipe.h"

namespace Vorlen::Core::AuthenticationServer {

using namespace GostKernel;

std::uint32_t gostMac(const std::uint8_t *key, const GostSboxes &table, const std::uint8_t *data,
                      std::size_t length)
{
    GostCipherContext ctx;
    gostMacInit(ctx, key, table);
    std::uint32_t k[8];
    loadKey(key, k);
    auto absorb = [&](const std::uint8_t *p, std::size_t blocks) {
        for (; blocks > 0; --blocks, p += GostBlockSize) {
            ctx.n1 ^= load32(p);
            ctx.n2 ^= load32(p + 4);
            rounds1<16, EncryptOrder>(table, k, ctx.n1, ctx.n2);
        }
    };
    feed(ctx, data, length, absorb);
    // A partial last block is padded with zeros. An empty input absorbs nothing: its MAC is
    // the initial accumulator, 0.
    if ((ctx.pending & PendingCount) != 0) {
        // For 13 input bytes, feed absorbs one block and leaves 5 buffered, so 3 zero bytes
        // complete the block.
        const std::size_t have = ctx.pending & PendingCount;
        std::memset(ctx.buffer + have, 0, GostBlockSize - have);
        absorb(ctx.buffer, 1);
    }
    // Read before the wipe, which clears ctx.
    const std::uint32_t mac = ctx.n1;
    gostWipe(k, sizeof k);
    gostCipherWipe(ctx);
    return mac;
}

} // namespace Vorlen::Core::AuthenticationServer
