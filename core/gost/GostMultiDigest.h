// Multi-buffer file digest: the digests of many files computed together on one thread.
//
// The steps of one R 34.11-94 digest follow each other, and each step has only four
// independent encryptions; a SIMD kernel has room for sixteen. So up to four files are
// hashed side by side, one step of each per kernel call, and a file that ends makes room
// for the next one. The texts are those of fileDigestText, bit for bit, on every kernel.
#pragma once

#include "GostDigestKernel.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Vorlen::Core::AuthenticationServer {

struct GostDigestFeed {
    // Hands out the next file to digest: a number of the caller's choosing and its path;
    // false when there is none left. Called on the digesting thread.
    std::function<bool(std::size_t &id, std::string &path)> next;
    // Receives a file's digest text (fileDigestText's form; empty when the file cannot be
    // opened or read to its end). Called on the digesting thread, in order of completion.
    std::function<void(std::size_t id, std::string text)> done;
    // Polled between reads; once it returns true the digest stops and the files in
    // progress are dropped without a call to `done`. May be empty.
    std::function<bool()> cancelled;
};

// Digests every file the feed hands out, on the calling thread, with the given kernel (one
// the CPU supports; see gostDigestKernelSupported) or gostDigestKernel(). Several threads
// may each run their own call over a shared feed whose functions are thread-safe.
void digestFiles(const GostDigestFeed &feed);
void digestFiles(const GostDigestFeed &feed, GostDigestKernel kernel);

// The texts of the files, by position, digested together on the calling thread.
std::vector<std::string> digestFileList(const std::vector<std::string> &paths, GostDigestKernel kernel);

} // namespace Vorlen::Core::AuthenticationServer
