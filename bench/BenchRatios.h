// Figures that vorlen-bench prints after its benchmarks, one line each: "ratio NAME VALUE".
// A ratio is the throughput of our benchmark over that of the reference one, both measured
// in the same run with state.SetBytesProcessed(). Any bench/*.cpp may declare its own:
//
//   static VorlenBench::RatioRegistration logLoad("log-load", "BM_LogLoadOurs", "BM_LogLoadReference");
#pragma once

#include <cstdio>
#include <string>

namespace VorlenBench {

// `ours` and `reference` are benchmark function names as registered (without arguments).
void addRatio(const std::string &name, const std::string &ours, const std::string &reference);

struct RatioRegistration {
    RatioRegistration(const std::string &name, const std::string &ours, const std::string &reference)
    {
        addRatio(name, ours, reference);
    }
};

// True when the binary runs with --quick: benchmarks use smaller inputs.
bool quickMode();

// Used by the bench's main(): --quick, the measured throughputs, the closing lines.
void setQuickMode(bool quick);
void recordThroughput(const std::string &benchmark, double bytesPerSecond);
double throughput(const std::string &benchmark); // bytes per second, 0 when not measured
void printRatios(std::FILE *out);

} // namespace VorlenBench
