// vorlen-bench: Google Benchmark timings, then interleaved pairs of ours against a reference
// with one "ratio" line each, then (on request) the file digest's memory check. --help says
// what every printed line means.
#include "BenchRatios.h"
#include "GostBench.h"

#include "GostDigestKernel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The smallest value --alternations accepts; main rejects anything lower and the help text quotes
// it. With 5, alternations 0, 2 and 4 run ours first, and 1 and 3 run the reference first.
constexpr int MinAlternations = 5;

// Prints in two parts around the pair descriptions, which come from the static PairRegistration
// objects that already exist when main runs.
void printHelp()
{
    std::printf(
        "Usage: vorlen-bench [options] [Google Benchmark options]\n"
        "\n"
        "Options:\n"
        "  --help                 this text\n"
        "  --quick                smaller inputs (a quick look, not for the record)\n"
        "  --alternations N       A/B alternations per pair, at least %d (default 7)\n"
        "  --memory-check         also run the 1 GiB file digest memory check (128 MiB with --quick)\n"
        "  --benchmark_filter=RE  runs only the timings and pairs whose name matches RE\n"
        "  --benchmark_list_tests lists timings and pairs, runs nothing\n"
        "  --digest-file PATH     (used by the memory check) prints fileDigestText(PATH), then\n"
        "                         \"PEAK BEFORE\": peak and starting resident memory in KiB\n"
        "\n"
        "Lines printed:\n"
        "  cpu FLAGS; digest kernel NAME\n"
        "      the SIMD features this CPU reports that the GOST digest can use, and the digest\n"
        "      kernel in use (scalar, avx2, avx512-vbmi): the fastest one the CPU runs that gives\n"
        "      the scalar kernel's results on a fixed input; VORLEN_GOST_KERNEL=NAME picks one.\n"
        "  The Google Benchmark table\n"
        "      single timings without a reference: device exchanges, protocol engine runs,\n"
        "      program log writes, and BM_LogViewLoad (the event log viewer, see logview).\n"
        "  logview: ...\n"
        "      a 10 MiB program log (1 MiB with --quick) loaded into the shown event log\n"
        "      viewer: records, load time (goal <= 1 s), longest event-loop stall (goal <= 50 ms),\n"
        "      heap the loaded model added (goal <= 25 MiB) and bytes per record.\n"
        "  pair NAME: ours (...) median T s, X MB/s; reference (...) median ...; N alternations,\n"
        "  ratios MIN..MAX[; kernel K]\n"
        "      one comparison: what each side runs, each side's median time and throughput, and\n"
        "      the spread of the per-alternation ratios.\n"
        "  ratio NAME VALUE\n"
        "      median over the alternations of reference time / our time (above 1: ours is\n"
        "      faster); \"n/a\" when a run failed. Every ratio comes from interleaved runs: one\n"
        "      warm-up each, then A B, B A, A B, ... The pairs:\n",
        MinAlternations);
    VorlenBench::describePairs(stdout, "        ");
    std::printf(
        "  memory file-digest-SIZE-mib peak-rss P MiB, A MiB above the process before the digest;\n"
        "  text equals|DIFFERS FROM libgcrypt's\n"
        "      (--memory-check only) fileDigestText of a SIZE MiB file in a child process: its\n"
        "      peak resident memory (VmHWM), the part added by the digest, and the check of the\n"
        "      text against libgcrypt's CryptoPro hash.\n");
}

// Checks four CPU features with the compiler's cpu-support builtin, but only when building for
// x86-64 with GCC or Clang; elsewhere the flag text stays empty and the line says no SIMD is used.
void printCpu()
{
    std::string flags;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx2"))
        flags += " avx2";
    if (__builtin_cpu_supports("avx512f"))
        flags += " avx512f";
    if (__builtin_cpu_supports("avx512bw"))
        flags += " avx512bw";
    if (__builtin_cpu_supports("avx512vbmi"))
        flags += " avx512vbmi";
#endif
    using namespace Vorlen::Core::AuthenticationServer;
    // Each flag carries its own leading space, so two flags print as "cpu avx2 avx512f; digest
    // kernel ...".
    std::printf("cpu%s; digest kernel %s\n", flags.empty() ? " (no SIMD used)" : flags.c_str(),
                std::string(gostDigestKernelName(gostDigestKernel())).c_str());
}

} // namespace

// Steps run in order: its own options, the Google Benchmark table, the interleaved pairs, the
// optional memory check, then removal of the /tmp files. --help, a too-small --alternations and
// --digest-file return before any benchmark runs.
int main(int argc, char **argv)
{
    std::vector<char *> args;
    bool memoryCheck = false, listOnly = false;
    int alternations = 7;
    std::string filter;
    // The loop starts at 0, so argv[0] falls to the last branch and becomes args[0], the program
    // name benchmark::Initialize expects.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printHelp();
            return 0;
        } else if (std::strcmp(argv[i], "--quick") == 0) {
            VorlenBench::setQuickMode(true);
        } else if (std::strcmp(argv[i], "--memory-check") == 0) {
            memoryCheck = true;
        } else if (std::strcmp(argv[i], "--alternations") == 0 && i + 1 < argc) {
            alternations = std::atoi(argv[++i]);
            if (alternations < MinAlternations) {
                std::fprintf(stderr, "--alternations: at least %d\n", MinAlternations);
                return 1;
            }
        } else if (std::strcmp(argv[i], "--digest-file") == 0 && i + 1 < argc) {
            // Child mode for the memory check: it returns before Google Benchmark starts, so the
            // child's resident memory holds only the program and the digest.
            return VorlenBench::printFileDigest(argv[i + 1]);
        } else {
            // 19 is the length of "--benchmark_filter="; the argument also stays in args, so one
            // expression selects both the timings and the pairs.
            if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0)
                filter = argv[i] + 19;
            // 22 is the length of "--benchmark_list_tests"; every form except "=false" counts as
            // listing, so "=true" sets listOnly.
            if (std::strncmp(argv[i], "--benchmark_list_tests", 22) == 0)
                listOnly = std::strcmp(argv[i], "--benchmark_list_tests=false") != 0;
            args.push_back(argv[i]);
        }
    }
    int benchArgc = static_cast<int>(args.size());
    // Initialize removes the arguments it knows from args and lowers benchArgc; anything left
    // besides the program name makes main return 1.
    benchmark::Initialize(&benchArgc, args.data());
    if (benchmark::ReportUnrecognizedArguments(benchArgc, args.data()))
        return 1;

    if (!listOnly)
        printCpu();
    std::fflush(stdout);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    // In list mode RunSpecifiedBenchmarks only printed the timing names; the pair names follow as
    // "pair NAME".
    if (listOnly) {
        VorlenBench::listPairs(stdout);
        return 0;
    }

    VorlenBench::runPairs(stdout, filter, alternations);
    if (memoryCheck)
        VorlenBench::runFileDigestMemoryCheck();
    // Deletes the files writeTempFile made, including the memory-check file. This runs only on the
    // normal path; the signal handlers cover an interrupted run.
    VorlenBench::removeGostBenchFiles();
    std::fflush(stdout);
    return 0;
}
