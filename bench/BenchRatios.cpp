#include "BenchRatios.h"

#include <map>
#include <vector>

namespace VorlenBench {

namespace {

struct Ratio {
    std::string name, ours, reference;
};

// Function-local statics: registrations run during static initialisation of other files.
std::vector<Ratio> &ratios()
{
    static std::vector<Ratio> list;
    return list;
}

std::map<std::string, double> &throughputs()
{
    static std::map<std::string, double> map;
    return map;
}

bool quick = false;

} // namespace

void addRatio(const std::string &name, const std::string &ours, const std::string &reference)
{
    ratios().push_back({name, ours, reference});
}

bool quickMode()
{
    return quick;
}

void setQuickMode(bool on)
{
    quick = on;
}

void recordThroughput(const std::string &benchmark, double bytesPerSecond)
{
    throughputs()[benchmark] = bytesPerSecond;
}

double throughput(const std::string &benchmark)
{
    const auto it = throughputs().find(benchmark);
    return it == throughputs().end() ? 0.0 : it->second;
}

void printRatios(std::FILE *out)
{
    for (const Ratio &r : ratios()) {
        const double ours = throughput(r.ours), reference = throughput(r.reference);
        if (ours > 0 && reference > 0)
            std::fprintf(out, "ratio %s %.2f\n", r.name.c_str(), ours / reference);
        else
            std::fprintf(out, "ratio %s n/a\n", r.name.c_str()); // filtered out or failed
    }
}

} // namespace VorlenBench
