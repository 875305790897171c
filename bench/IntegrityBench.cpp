// The integrity check of 2000 files on every core with the multi-buffer digest against the
// serial scalar digest of the same files, and the SIMD digest kernel against the scalar one
// on one core: four large files side by side, and one large file alone (the four lanes of
// its own steps in one register).
#include "BenchRatios.h"
#include "GostBench.h"

#include "Gost.h"
#include "IntegrityChecker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace Vorlen::Core::AuthenticationServer;

namespace {

constexpr std::size_t KiB = 1024;
constexpr int FileCount = 2000;

// A folder of pseudo-random files under /tmp, written on first use, removed at exit.
class BenchFolder {
public:
    ~BenchFolder()
    {
        std::error_code ec;
        if (!root_.empty())
            std::filesystem::remove_all(root_, ec);
    }

    bool ready()
    {
        if (tried_)
            return ok_;
        tried_ = true;
        std::string pattern = "/tmp/vorlen-bench-integrity-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            return false;
        root_ = pattern;
        VorlenBench::removeOnInterrupt(root_.string());
        std::error_code ec;
        std::filesystem::create_directories(root_ / "program" / "bin", ec);
        ok_ = !ec && writeFiles() && writeConfig();
        return ok_;
    }

    std::string programFolder() const { return (root_ / "program").string(); }
    std::string configPath() const { return (root_ / "config.ini").string(); }
    const std::vector<std::string> &smallFiles() const { return small_; }
    const std::vector<std::string> &largeFiles() const { return large_; }
    const std::vector<std::string> &digests() const { return digests_; }
    std::uint64_t smallBytes() const { return smallBytes_; }
    std::uint64_t largeBytes() const { return largeBytes_; }

private:
    bool write(const std::string &path, std::size_t size, std::uint64_t &x)
    {
        std::vector<char> data(size);
        for (char &c : data) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            c = static_cast<char>(x >> 24);
        }
        std::ofstream out(path, std::ios::binary);
        out.write(data.data(), static_cast<std::streamsize>(size));
        return static_cast<bool>(out);
    }

    bool writeFiles()
    {
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        // Sizes spread over 1..127 KiB (mean 64 KiB: 125 MiB in all), 1..15 KiB with --quick.
        const std::size_t step = VorlenBench::quickMode() ? 1 : 8;
        for (int i = 0; i < FileCount; ++i) {
            const std::size_t size = (1 + (i * 7) % 16 * step) * KiB - static_cast<std::size_t>(i % 29);
            small_.push_back((root_ / "program" / "bin" / ("f" + std::to_string(i))).string());
            smallBytes_ += size;
            if (!write(small_.back(), size, x))
                return false;
        }
        const std::size_t largeSize = (VorlenBench::quickMode() ? 8 : 32) * KiB * KiB;
        for (int i = 0; i < 4; ++i) {
            large_.push_back((root_ / ("large" + std::to_string(i))).string());
            largeBytes_ += largeSize;
            if (!write(large_.back(), largeSize, x))
                return false;
        }
        return true;
    }

    bool writeConfig()
    {
        digests_ = digestFileList(small_, gostDigestKernel());
        std::ofstream config(configPath(), std::ios::binary);
        config << "[hash]\n";
        for (int i = 0; i < FileCount; ++i)
            config << "/bin/f" << i << "=" << digests_[i] << "\n";
        return static_cast<bool>(config);
    }

    bool tried_ = false, ok_ = false;
    std::filesystem::path root_;
    std::vector<std::string> small_, large_, digests_;
    std::uint64_t smallBytes_ = 0, largeBytes_ = 0;
};

BenchFolder folder;

std::string kernelNote()
{
    return "kernel " + std::string(gostDigestKernelName(gostDigestKernel()));
}

// CPU time and wall time of our integrity runs: how many cores the pool actually got (the
// machine may be shared).
double poolCpuSeconds = 0, poolWallSeconds = 0;

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string integrityNote()
{
    char text[160];
    std::snprintf(text, sizeof text, "%s, %u threads, ours used %.2f CPUs on average", kernelNote().c_str(),
                  std::max(1u, std::thread::hardware_concurrency()),
                  poolWallSeconds > 0 ? poolCpuSeconds / poolWallSeconds : 0.0);
    return text;
}

// Ours: the check as the agent runs it, one thread per core, automatic kernel.
bool integrityPool()
{
    if (!folder.ready())
        return false;
    const double cpuStart = processCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    IntegrityChecker checker(folder.configPath());
    checker.check(folder.programFolder());
    poolCpuSeconds += processCpuSeconds() - cpuStart;
    poolWallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (checker.results().size() != FileCount)
        return false;
    for (const IntegrityResult &r : checker.results()) {
        if (r.code != IntegrityMatch)
            return false;
    }
    return true;
}

// Reference: the files one after another with fileDigestText on the scalar kernel.
bool integritySerialScalar()
{
    if (!folder.ready() || !gostForceDigestKernel(GostDigestKernel::Scalar))
        return false;
    bool ok = true;
    for (std::size_t i = 0; i < folder.smallFiles().size(); ++i)
        ok = fileDigestText(folder.smallFiles()[i]) == folder.digests()[i] && ok;
    gostForceDigestKernel(std::nullopt);
    return ok;
}

// digestFiles over `count` of the large files on this thread with the kernel.
bool digestLarge(std::size_t count, GostDigestKernel kernel)
{
    if (!folder.ready())
        return false;
    const std::vector<std::string> paths(folder.largeFiles().begin(), folder.largeFiles().begin() + count);
    const std::vector<std::string> texts = digestFileList(paths, kernel);
    return std::none_of(texts.begin(), texts.end(), [](const std::string &t) { return t.empty(); });
}

// fileDigestText of the first `count` large files one after another on the scalar kernel.
bool digestLargeScalar(std::size_t count)
{
    if (!folder.ready() || !gostForceDigestKernel(GostDigestKernel::Scalar))
        return false;
    bool ok = true;
    for (std::size_t i = 0; i < count; ++i)
        ok = !fileDigestText(folder.largeFiles()[i]).empty() && ok;
    gostForceDigestKernel(std::nullopt);
    return ok;
}

VorlenBench::PairRegistration integrity({"integrity-2000-files",
    "IntegrityChecker over 2000 files, a thread per core, multi-buffer digest",
    "fileDigestText of the same files one after another, scalar kernel",
    [] { return folder.ready() ? folder.smallBytes() : 0; }, integrityPool, integritySerialScalar, integrityNote});

// fileDigestText of the first large file on the automatic kernel.
bool digestOneFile()
{
    return folder.ready() && !fileDigestText(folder.largeFiles()[0]).empty();
}

VorlenBench::PairRegistration digestSimdOneFile({"digest-simd",
    "fileDigestText of one large file, automatic kernel",
    "fileDigestText of the same file, scalar kernel",
    [] { return folder.ready() ? folder.largeBytes() / 4 : 0; }, digestOneFile, [] { return digestLargeScalar(1); },
    kernelNote});

VorlenBench::PairRegistration digestSimdFourFiles({"digest-simd-4-files",
    "digestFiles of 4 large files side by side on one thread, automatic kernel",
    "fileDigestText of the same files one after another, scalar kernel",
    [] { return folder.ready() ? folder.largeBytes() : 0; },
    [] { return digestLarge(4, gostDigestKernel()); }, [] { return digestLargeScalar(4); }, kernelNote});

} // namespace
