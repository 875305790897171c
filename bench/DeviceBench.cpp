// Round trips to an emulated device over the socket backend: one information request (open,
// one report out, four in, close) and one full record build (two information requests).
// The emulator runs beside the bench program for the whole run.
#include "DeviceRequests.h"
#include "VorlenDeviceList.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// One vorlen-device-sim in a private folder; empty path when it cannot be started.
class BenchSim {
public:
    // Makes a private folder, starts vorlen-device-sim from the bench binary's own folder with
    // serial 7, then polls for the sim's socket. path_ stays empty on any failure, and the
    // benchmarks then skip with an error.
    BenchSim()
    {
        char folder[] = "/tmp/vorlen-bench-XXXXXX";
        if (!mkdtemp(folder))
            return;
        dir_ = folder;
        char self[PATH_MAX] = {};
        // readlink does not add a terminating NUL, so the byte count n gives the path's length.
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0)
            return;
        std::string program(self, static_cast<std::size_t>(n));
        program = program.substr(0, program.rfind('/')) + "/vorlen-device-sim";
        const char *argv[] = {program.c_str(), "--dir", dir_.c_str(), "--serial", "7", nullptr};
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, const_cast<char **>(argv), environ) != 0) {
            pid_ = -1;
            return;
        }
        const std::string name = "vorlen-0000000007-{63057930-7c45-4799-ad0f-3a47a49d4e90}";
        // Up to 500 checks 10 ms apart give the socket about 5 s to appear.
        for (int i = 0; i < 500; ++i) {
            struct stat st{};
            if (lstat((dir_ + "/" + name).c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
                // This is set only once the socket exists, so the device backend looks in the
                // sim's folder; path_ is the socket name with the "sim#" prefix.
                setenv("VORLEN_DEVICE_DIR", dir_.c_str(), 1);
                path_ = "sim#" + name;
                return;
            }
            usleep(10000);
        }
    }
    // Stops the sim with SIGTERM and waits for it before removing the folder; rmdir deletes the
    // folder only when nothing is left in it.
    ~BenchSim()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (!dir_.empty())
            rmdir(dir_.c_str());
    }
    const std::string &path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
    pid_t pid_ = -1;
};

const std::string &simPath()
{
    // Started once, by the first benchmark that asks, and stopped by this static's destructor at
    // exit; both benchmarks share the one sim.
    static BenchSim sim;
    return sim.path();
}

void BM_DeviceInfoRequest(benchmark::State &state)
{
    if (simPath().empty()) {
        state.SkipWithError("vorlen-device-sim did not start");
        return;
    }
    for (auto _ : state) {
        const DeviceInfoRecord record = requestDeviceInfo(simPath());
        if (!record.hasInformation()) {
            state.SkipWithError("no answer");
            break;
        }
        benchmark::DoNotOptimize(record.serialNumber);
    }
}
BENCHMARK(BM_DeviceInfoRequest)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DeviceBuildInfo(benchmark::State &state)
{
    if (simPath().empty()) {
        state.SkipWithError("vorlen-device-sim did not start");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(buildInfo(simPath()).serialNumber);
}
BENCHMARK(BM_DeviceBuildInfo)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
