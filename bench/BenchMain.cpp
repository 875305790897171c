// vorlen-bench: runs the registered benchmarks, then the file digest memory check, then
// prints one "ratio NAME VALUE" line per declared ratio.
//   --quick               smaller inputs
//   --digest-file PATH    only print fileDigestText(PATH) (used by the memory check)
#include "BenchRatios.h"
#include "GostBench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Console output as usual, plus the throughput of every run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (!run.error_occurred && run.run_type == Run::RT_Iteration && it != run.counters.end())
                VorlenBench::recordThroughput(run.run_name.function_name, it->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            VorlenBench::setQuickMode(true);
        } else if (std::strcmp(argv[i], "--digest-file") == 0 && i + 1 < argc) {
            return VorlenBench::printFileDigest(argv[i + 1]);
        } else {
            args.push_back(argv[i]);
        }
    }
    int benchArgc = static_cast<int>(args.size());
    benchmark::Initialize(&benchArgc, args.data());
    if (benchmark::ReportUnrecognizedArguments(benchArgc, args.data()))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    VorlenBench::runFileDigestMemoryCheck();
    VorlenBench::removeGostBenchFiles();
    std::fflush(stdout);
    VorlenBench::printRatios(stdout);
    return 0;
}
