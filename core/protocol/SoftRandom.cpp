/*
 * Draws key bytes from getrandom(2): systemRandomBytes fills a buffer in full, and
 * SoftRandom::generate keeps only pool bytes other than 0xFF until n are collected.
 */
#include "SoftRandom.h"

#include "GostWipe.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/random.h>

bool systemRandomBytes(std::uint8_t *data, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        // getrandom may return fewer bytes than asked, so the loop goes on from the offset
        // reached.
        const ssize_t got = ::getrandom(data + done, length - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            std::memset(data, 0, length);
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::vector<std::uint8_t> SoftRandom::generate(std::size_t n)
{
    std::vector<std::uint8_t> out;
    out.reserve(n);
    std::uint8_t pool[64];
    while (out.size() < n) {
        if (!systemRandomBytes(pool, sizeof pool))
            throw std::runtime_error("The system random generator is not available");
        for (std::uint8_t b : pool) {
            // For n = 100 one 64-byte pool gives at most 64 bytes, so at least two pools are
            // drawn; the size check drops surplus bytes.
            if (b != 0xFF && out.size() < n)
                out.push_back(b);
        }
    }
    // The pool held values that may have become key bytes.
    Vorlen::Core::AuthenticationServer::gostWipe(pool, sizeof pool);
    return out;
}
