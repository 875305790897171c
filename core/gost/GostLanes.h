// Internal to the GOST primitives: the lane kernels behind the file digest.
//
// A kernel runs the 32 encryption rounds on up to GostMaxLanes independent blocks, block l
// under its own key. Values are laid out word by word across the lanes (n1[l], key[w][l]), so
// that a vector register loads eight or sixteen lanes of one word at once.
#pragma once

#include "GostDigestKernel.h"
#include "GostSboxes.h"

#include <cstddef>
#include <cstdint>

namespace Vorlen::Core::AuthenticationServer::GostLanes {

inline constexpr int MaxLanes = 16;

struct alignas(64) Blocks {
    std::uint32_t n1[MaxLanes]; // in: N1 of each block; out: N1 after the 32 rounds
    std::uint32_t n2[MaxLanes];
    std::uint32_t key[8][MaxLanes]; // key word w of lane l
};

// The eight 4-bit S-boxes of a table in the forms the SIMD kernels look them up in:
//   low[j][x]  = K(2j+1)[x]       (byte j's low nibble), j = 0..3, x = 0..15
//   high[j][x] = K(2j+2)[x] << 4  (byte j's high nibble, already in place)
// Laid out as 64 bytes each, entry 16 j + x, which is also the 64-entry permutation form.
struct alignas(64) NibbleTables {
    std::uint8_t low[64];
    std::uint8_t high[64];
};

NibbleTables nibbleTables(const GostSboxes &s);

// Encrypts lanes 0..lanes-1 of `blocks` in place (lanes 1..MaxLanes). The digest runs the
// SIMD rounds inside StepFiles; these entry points let tests check each kernel's rounds on
// any lane count against the cipher.
using Kernel = void (*)(const GostSboxes &s, const NibbleTables &t, Blocks &blocks, int lanes);

void encryptScalar(const GostSboxes &s, const NibbleTables &t, Blocks &blocks, int lanes);
void encryptAvx2(const GostSboxes &s, const NibbleTables &t, Blocks &blocks, int lanes);
void encryptAvx512Vbmi(const GostSboxes &s, const NibbleTables &t, Blocks &blocks, int lanes);

// `blocks` R 34.11-94 steps of four files side by side, key generation and mixing included:
// h[f] is file f's chaining value (in and out, 64-bit words w0..w3), data[f] its first
// block to hash. A file slot without a file repeats another's pointer and chaining value.
// `lanes` is scratch; the caller wipes it.
using StepFiles = void (*)(const NibbleTables &t, std::uint64_t h[4][4], const std::uint8_t *const data[4],
                           std::size_t blocks, Blocks &lanes);

void stepFilesAvx2(const NibbleTables &t, std::uint64_t h[4][4], const std::uint8_t *const data[4],
                   std::size_t blocks, Blocks &lanes);
void stepFilesAvx512Vbmi(const NibbleTables &t, std::uint64_t h[4][4], const std::uint8_t *const data[4],
                         std::size_t blocks, Blocks &lanes);

// The same for eight files, with no scratch of the caller's (the function wipes its keys).
using StepFilesPair = void (*)(const NibbleTables &t, std::uint64_t h[8][4], const std::uint8_t *const data[8],
                               std::size_t blocks);

void stepFilesPairAvx2(const NibbleTables &t, std::uint64_t h[8][4], const std::uint8_t *const data[8],
                       std::size_t blocks);

// `blocks` steps of one file: h its chaining value (in and out), data its first block.
using StepOne = void (*)(const NibbleTables &t, std::uint64_t h[4], const std::uint8_t *data, std::size_t blocks);

void stepOneAvx2(const NibbleTables &t, std::uint64_t h[4], const std::uint8_t *data, std::size_t blocks);

// The kernel's one-file step function; null on the scalar kernel.
StepOne stepOneFunction(GostDigestKernel kernel);

// Whole blocks of one file into its chaining value h and sum sigma (as 4 little-endian
// 64-bit words each) with a one-file step function.
void absorbOne(StepOne stepOne, const NibbleTables &t, std::uint64_t h[4], std::uint64_t sigma[4],
               const std::uint8_t *data, std::size_t blocks);

// The kernel's whole-step function for four files; null for the scalar kernel.
StepFiles stepFilesFunction(GostDigestKernel kernel);

// The kernel's whole-step function for eight files; null where it has none.
StepFilesPair stepFilesPairFunction(GostDigestKernel kernel);

// The kernel's round function.
Kernel kernelFunction(GostDigestKernel kernel);

// How many files a thread hashes side by side on the kernel: 1 (scalar), 4 or 8.
int filesSideBySide(GostDigestKernel kernel);

} // namespace Vorlen::Core::AuthenticationServer::GostLanes
