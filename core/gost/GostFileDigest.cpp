#include "GostFileDigest.h"

#include "GostDigestKernel.h"
#include "GostHash.h"
#include "GostLanes.h"
#include "GostStep.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <new>
#include <unistd.h>

namespace Vorlen::Core::AuthenticationServer {

namespace {

constexpr std::size_t ChunkSize = 1 << 20;

// Hashes a chunk: its whole blocks with the kernel's one-file steps where it has them (see
// GostLanes::stepOneFunction: on AVX2 the four encryptions of a step share one register,
// measured faster than the scalar lookups by the "digest-simd" benchmark), the
// rest with the one-message hash.
void absorb(GostHashContext &ctx, GostLanes::StepOne stepOne, const std::uint8_t *data, std::size_t length)
{
    if (stepOne && ctx.pending != 0) { // a short read left a partial block: complete it
        const std::size_t take = length < 32u - ctx.pending ? length : 32u - ctx.pending;
        gostHashUpdate(ctx, data, take);
        data += take;
        length -= take;
    }
    if (stepOne && ctx.pending == 0 && length >= 32) {
        static const GostLanes::NibbleTables tables = GostLanes::nibbleTables(FileDigestSboxes);
        const GostStep::Value256 h = GostStep::load256(ctx.h), sigma = GostStep::load256(ctx.sigma);
        std::uint64_t hw[4] = {h.w0, h.w1, h.w2, h.w3}, sw[4] = {sigma.w0, sigma.w1, sigma.w2, sigma.w3};
        const std::size_t blocks = length / 32;
        GostLanes::absorbOne(stepOne, tables, hw, sw, data, blocks);
        GostStep::store256(ctx.h, {hw[0], hw[1], hw[2], hw[3]});
        GostStep::store256(ctx.sigma, {sw[0], sw[1], sw[2], sw[3]});
        ctx.length += 32 * static_cast<std::uint64_t>(blocks);
        data += 32 * blocks;
        length -= 32 * blocks;
    }
    gostHashUpdate(ctx, data, length);
}

// Feeds the whole file to the hash in chunks; false on a read error.
bool digestDescriptor(int fd, GostHashContext &ctx)
{
    const GostLanes::StepOne stepOne = GostLanes::stepOneFunction(gostDigestKernel());
    const std::unique_ptr<std::uint8_t[]> chunk(new (std::nothrow) std::uint8_t[ChunkSize]);
    if (!chunk)
        return false;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.get(), ChunkSize);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        absorb(ctx, stepOne, chunk.get(), static_cast<std::size_t>(got));
    }
}

} // namespace

std::string fileDigestText(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); // a hint only: failure changes nothing
    GostHashContext ctx;
    gostHashInit(ctx, FileDigestSboxes);
    const bool complete = digestDescriptor(fd, ctx);
    ::close(fd);
    // A file that cannot be read to its end (a folder, an I/O error) has no digest: a digest
    // of the part read would look like a changed file rather than an unreadable one.
    if (!complete)
        return {};

    std::uint8_t digest[GostDigestSize];
    gostHashFinal(ctx, digest);
    return digestText(digest);
}

std::string digestText(const std::uint8_t *digest)
{
    std::string text;
    text.reserve(2 * GostDigestSize);
    for (std::size_t i = 0; i < GostDigestSize; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(digest[i]));
        text += hex;
    }
    return text;
}

} // namespace Vorlen::Core::AuthenticationServer
