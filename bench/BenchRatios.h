// Ratios that vorlen-bench prints after its benchmarks, one line each: "ratio NAME VALUE".
//
// A ratio compares two runs of the same work, ours and a reference, measured in the same
// process by alternating them: A B, B A, A B, ... (at least five alternations), so that a
// load change on the machine hits both sides alike. VALUE is the median over the
// alternations of reference time / our time (above 1: ours is faster). One warm-up run of
// each side comes first and is not counted. Any bench/*.cpp may declare a pair:
//
//   static VorlenBench::PairRegistration p({"name", "what ours runs", "what the reference runs",
//                                           bytesPerRun, oursFunction, referenceFunction});
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace VorlenBench {

struct Pair {
    std::string name;
    std::string ours;      // what our side runs, for the report
    std::string reference; // what the reference side runs
    // Bytes one run processes (0: not a throughput); may be computed at run time.
    std::function<std::uint64_t()> bytes;
    // One run each; false when the run failed (the pair is then reported as failed).
    std::function<bool()> runOurs;
    std::function<bool()> runReference;
    // Optional text printed with the result (the kernel chosen, for example).
    std::function<std::string()> note;
};

void addPair(Pair pair);

struct PairRegistration {
    explicit PairRegistration(Pair pair) { addPair(std::move(pair)); }
};

// True when the binary runs with --quick: benchmarks use smaller inputs.
bool quickMode();
void setQuickMode(bool quick);

// Names of the declared pairs, for listings; with what each side runs, for --help.
void listPairs(std::FILE *out);
void describePairs(std::FILE *out, const char *indent);
// Runs the pairs whose name contains a match of `filter` (a regular expression; empty: all),
// `alternations` times each, printing one detail line and one "ratio" line per pair.
void runPairs(std::FILE *out, const std::string &filter, int alternations);

} // namespace VorlenBench
