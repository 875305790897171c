// Internal to the GOST primitives: the block feeding shared by ECB, CFB and the MAC.
#pragma once

#include "GostCipher.h"

#include <cstring>

namespace Vorlen::Core::AuthenticationServer::GostKernel {

inline constexpr std::uint8_t PendingCount = 0x7f;
inline constexpr std::uint8_t PendingMacStart = 0x80;

// Feeds `length` bytes to `process(ptr, blocks)`, which handles whole blocks in place: a
// pending partial block is completed first and processed inside the context, then all whole
// blocks of the input in the caller's buffer; a remainder is only copied into the context.
// Processing any block clears the pending byte, bit 7 included.
template <class Byte, class Process>
inline void feed(GostCipherContext &ctx, Byte *data, std::size_t length, Process process)
{
    std::size_t have = ctx.pending & PendingCount;
    if (have != 0) {
        const std::size_t take = length < GostBlockSize - have ? length : GostBlockSize - have;
        std::memcpy(ctx.buffer + have, data, take);
        data += take;
        length -= take;
        have += take;
        if (have < GostBlockSize) {
            ctx.pending = static_cast<std::uint8_t>((ctx.pending & PendingMacStart) | have);
            return;
        }
        process(ctx.buffer, std::size_t{1});
        ctx.pending = 0;
    }
    const std::size_t blocks = length / GostBlockSize;
    if (blocks != 0) {
        process(data, blocks);
        ctx.pending = 0;
    }
    const std::size_t rest = length % GostBlockSize;
    if (rest != 0) {
        std::memcpy(ctx.buffer, data + blocks * GostBlockSize, rest);
        ctx.pending = static_cast<std::uint8_t>((ctx.pending & PendingMacStart) | rest);
    }
}

} // namespace Vorlen::Core::AuthenticationServer::GostKernel
