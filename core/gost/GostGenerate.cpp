/*
 * Produces bytes by encrypting counter blocks with the 32-byte state as the cipher key. It then
 * overwrites the state with four further counter encryptions, so the next call runs under a new
 * key.
 */
#include "GostGenerate.h"

#include "GostCipher.h"
#include "GostKernel.h"
#include "GostWipe.h"

#include <cstring>

namespace Vorlen::Core::AuthenticationServer {

namespace {

// Encryption of the counter block C(i) under `key` into `out` (8 bytes).
void encryptCounter(const std::uint8_t *key, std::uint32_t i, std::uint8_t *out)
{
    std::uint8_t block[GostBlockSize] = {};
    GostKernel::store32(block + 2, i);
    GostCipherContext ctx;
    gostCipherInit(ctx, key, ProtocolSboxes);
    gostEcbEncrypt(ctx, block, sizeof block);
    std::memcpy(out, block, sizeof block);
    gostWipe(block, sizeof block);
    gostCipherWipe(ctx);
}

} // namespace

int gostGenerate(std::uint8_t *state, std::uint8_t *output, std::size_t count)
{
    if (output == nullptr)
        return 1;
    // For count 20: whole = 2, so C(0) and C(1) fill bytes 0..15, rest = 4 takes the first four
    // bytes of C(2), and the re-key uses C(2)..C(5).
    const std::size_t whole = count / GostBlockSize;
    const std::size_t rest = count % GostBlockSize;
    for (std::size_t i = 0; i < whole; ++i)
        encryptCounter(state, static_cast<std::uint32_t>(i), output + GostBlockSize * i);
    if (rest != 0) {
        std::uint8_t last[GostBlockSize];
        encryptCounter(state, static_cast<std::uint32_t>(whole), last);
        std::memcpy(output + GostBlockSize * whole, last, rest);
        gostWipe(last, sizeof last);
    }
    // Re-key in place: each new 8-byte part becomes key material of the following ones.
    for (std::size_t j = 0; j < 4; ++j) {
        std::uint8_t part[GostBlockSize];
        // From j = 1 on, the key already holds the parts written earlier in this loop, so the four
        // calls must stay in this order.
        encryptCounter(state, static_cast<std::uint32_t>(whole + j), part);
        std::memcpy(state + GostBlockSize * j, part, sizeof part);
        gostWipe(part, sizeof part);
    }
    return 0;
}

} // namespace Vorlen::Core::AuthenticationServer
