// The cipher kernels the file digest can run its encryptions on, and the choice among them.
//
// An R 34.11-94 step encrypts the four 64-bit parts of H under four keys; several files
// hashed together give four such lanes each. A kernel encrypts up to GostMaxLanes lanes at
// once: the scalar one four at a time with table lookups, the SIMD ones in vector
// registers. All give the same results; they differ only in speed and in the CPUs that can
// run them. The kernel is chosen once from the CPU's features, can be forced with the
// environment variable VORLEN_GOST_KERNEL ("scalar", "avx2", "avx512-vbmi") at start-up or
// with gostForceDigestKernel at run time (tests and benchmarks compare the kernels).
#pragma once

#include <optional>
#include <string_view>

namespace Vorlen::Core::AuthenticationServer {

enum class GostDigestKernel {
    Scalar,     // any CPU
    Avx2,       // 16 lanes per pair of 256-bit registers (16-bit halves), S-boxes by byte shuffles
    Avx512Vbmi, // 16 lanes per 512-bit register, S-boxes by 64-entry byte permutations
};

// "scalar", "avx2", "avx512-vbmi".
std::string_view gostDigestKernelName(GostDigestKernel kernel);
std::optional<GostDigestKernel> gostDigestKernelFromName(std::string_view name);

// Whether this build has the kernel and this CPU (and OS) can run it.
bool gostDigestKernelSupported(GostDigestKernel kernel);

// Whether the kernel is supported and gives the scalar kernel's results on a fixed input:
// sixteen lanes of rounds, three steps of its files side by side and of one file alone. A
// vector kernel is chosen automatically only after it passed, so that a kernel that could
// not be tested on the build machine's CPU never yields wrong digests on another.
bool gostDigestKernelSelfTest(GostDigestKernel kernel);

// The kernel in use: the forced one, else the one named by VORLEN_GOST_KERNEL when the CPU
// supports it, else the fastest one the CPU supports; either of the last two only when it
// passes gostDigestKernelSelfTest (the scalar kernel is the last resort).
GostDigestKernel gostDigestKernel();

// Forces a kernel for the whole process (false, and nothing changed, when the CPU cannot
// run it), without the self-test: tests and benchmarks compare the kernels themselves;
// std::nullopt returns to the automatic choice. Not to be called while digests run
// on other threads.
bool gostForceDigestKernel(std::optional<GostDigestKernel> kernel);

} // namespace Vorlen::Core::AuthenticationServer
