/*
 * Computes HMAC over the GOST hash: an inner digest of the key XOR 0x36 followed by the data, then
 * an outer digest of the key XOR 0x5c followed by the inner digest. One context is reused for both
 * digests. The pad, the inner digest and the context are wiped at the end.
 */
#include "GostHmac.h"

#include "GostHash.h"
#include "GostWipe.h"

namespace Vorlen::Core::AuthenticationServer {

void gostHmac(const std::uint8_t *key, const std::uint8_t *data, std::size_t length, std::uint8_t *output,
              std::size_t capacity)
{
    gostHmac(ProtocolSboxes, key, data, length, output, capacity);
}

void gostHmac(const GostSboxes &table, const std::uint8_t *key, const std::uint8_t *data, std::size_t length,
              std::uint8_t *output, std::size_t capacity)
{
    if (capacity < GostDigestSize)
        return;
    constexpr std::size_t BlockSize = 32;
    std::uint8_t pad[BlockSize];
    std::uint8_t inner[GostDigestSize];
    GostHashContext ctx;

    // The key is read as exactly 32 bytes, the hash's block size, so it is neither hashed nor
    // zero-extended.
    for (std::size_t i = 0; i < BlockSize; ++i)
        pad[i] = key[i] ^ 0x36;
    gostHashInit(ctx, table);
    gostHashUpdate(ctx, pad, BlockSize);
    gostHashUpdate(ctx, data, length);
    gostHashFinal(ctx, inner);

    for (std::size_t i = 0; i < BlockSize; ++i)
        pad[i] = key[i] ^ 0x5c;
    gostHashInit(ctx, table);
    gostHashUpdate(ctx, pad, BlockSize);
    gostHashUpdate(ctx, inner, sizeof inner);
    gostHashFinal(ctx, output);

    gostWipe(pad, sizeof pad);
    gostWipe(inner, sizeof inner);
    gostHashWipe(ctx);
}

} // namespace Vorlen::Core::AuthenticationServer
