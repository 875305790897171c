/*
 * Keeps a process-wide list of pairs, filled by static registrations, and runs the selected ones.
 * Each pair gets a warm-up of each side, then the requested number of alternations timed with
 * steady_clock, then a detail line and a ratio line built from the medians. A side's function
 * returning false, or a time of zero or less, marks the whole pair as failed.
 */
#include "BenchRatios.h"

#include <algorithm>
#include <chrono>
#include <regex>
#include <vector>

namespace VorlenBench {

namespace {

// Function-local static: registrations run during static initialisation of other files.
std::vector<Pair> &pairs()
{
    static std::vector<Pair> list;
    return list;
}

bool quick = false;

// Sorts its own copy. An odd size gives the middle value and an even size the mean of the two
// middle ones: {3, 1, 2} gives 2, and {4, 1, 3, 2} gives 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds one run took; negative when it failed.
double timed(const std::function<bool()> &run)
{
    const auto start = std::chrono::steady_clock::now();
    const bool ok = run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds : -1;
}

void runPair(std::FILE *out, const Pair &p, int alternations)
{
    std::vector<double> ours, reference, ratios;
    // The warm-up runs are timed but discarded; if either one fails, the loop never starts and the
    // pair is reported as failed.
    bool ok = timed(p.runOurs) >= 0 && timed(p.runReference) >= 0; // warm-up
    for (int i = 0; ok && i < alternations; ++i) {
        // Which side goes first alternates, so a drift in the machine's speed evens out.
        double a, b;
        if (i % 2 == 0) {
            a = timed(p.runOurs);
            b = timed(p.runReference);
        } else {
            b = timed(p.runReference);
            a = timed(p.runOurs);
        }
        ok = a > 0 && b > 0;
        ours.push_back(a);
        reference.push_back(b);
        // Reference time over ours: a reference run of 2.0 s and ours of 0.5 s give 4.00.
        ratios.push_back(b / a);
    }
    if (!ok) {
        std::fprintf(out, "pair %s: a run failed\nratio %s n/a\n", p.name.c_str(), p.name.c_str());
        return;
    }
    const double bytes = p.bytes ? static_cast<double>(p.bytes()) : 0.0;
    auto speed = [&](double seconds) {
        char text[64];
        // With 32 MiB (33554432 bytes) done in 0.5 s this prints 67.1 MB/s; a pair without a bytes
        // function, or whose function returns 0, shows the time only.
        if (bytes > 0)
            std::snprintf(text, sizeof text, "%.3f s, %.1f MB/s", seconds, bytes / seconds / 1e6);
        else
            std::snprintf(text, sizeof text, "%.3f s", seconds);
        return std::string(text);
    };
    const std::string note = p.note ? p.note() : std::string();
    std::fprintf(out, "pair %s: ours (%s) median %s; reference (%s) median %s; %d alternations, ratios %.2f..%.2f%s%s\n",
                 p.name.c_str(), p.ours.c_str(), speed(median(ours)).c_str(), p.reference.c_str(),
                 speed(median(reference)).c_str(), alternations, *std::min_element(ratios.begin(), ratios.end()),
                 *std::max_element(ratios.begin(), ratios.end()), note.empty() ? "" : "; ", note.c_str());
    std::fprintf(out, "ratio %s %.2f\n", p.name.c_str(), median(ratios));
    std::fflush(out);
}

} // namespace

// Pairs are listed and run in registration order; across files that order follows static
// initialisation, which C++ leaves unspecified.
void addPair(Pair pair)
{
    pairs().push_back(std::move(pair));
}

bool quickMode()
{
    return quick;
}

void setQuickMode(bool on)
{
    quick = on;
}

void listPairs(std::FILE *out)
{
    for (const Pair &p : pairs())
        std::fprintf(out, "pair %s\n", p.name.c_str());
}

void describePairs(std::FILE *out, const char *indent)
{
    for (const Pair &p : pairs())
        std::fprintf(out, "%s%s: ours = %s; reference = %s\n", indent, p.name.c_str(), p.ours.c_str(),
                     p.reference.c_str());
}

void runPairs(std::FILE *out, const std::string &filter, int alternations)
{
    // Built once for all pairs; an invalid expression makes the std::regex constructor throw
    // std::regex_error.
    const std::regex pattern(filter);
    for (const Pair &p : pairs()) {
        if (filter.empty() || std::regex_search(p.name, pattern))
            runPair(out, p, alternations);
    }
}

} // namespace VorlenBench
