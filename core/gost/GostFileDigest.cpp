#include "GostFileDigest.h"

#include "GostHash.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <new>
#include <unistd.h>

namespace Vorlen::Core::AuthenticationServer {

namespace {

constexpr std::size_t ChunkSize = 1 << 20;

// Feeds the whole file to the hash in chunks; false on a read error.
bool digestDescriptor(int fd, GostHashContext &ctx)
{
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
        gostHashUpdate(ctx, chunk.get(), static_cast<std::size_t>(got));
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
