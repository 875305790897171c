// Pieces of the GOST benchmarks that run outside Google Benchmark.
#pragma once

#include <string>

namespace VorlenBench {

// Child mode: prints fileDigestText(path) and a line feed; exit code 0.
int printFileDigest(const char *path);

// Writes a large file (1 GiB, 128 MiB with --quick), digests it in a child process of this
// binary and prints the child's peak resident memory (VmHWM) and whether the text equals
// libgcrypt's digest of the same file. Run on request only (--memory-check).
void runFileDigestMemoryCheck();

// Has a folder of benchmark files removed (with everything in it) when the run is
// interrupted by SIGINT, SIGTERM or SIGHUP; one folder at a time. False when the path is too
// long to keep.
bool removeOnInterrupt(const std::string &folder);

// Deletes the files the benchmarks created under /tmp.
void removeGostBenchFiles();

} // namespace VorlenBench
