// Protocol runs in memory: the server steps against the emulated device, no I/O. Shows
// what one run costs in computation alone (the device channel's reports dominate in use).
#include "../tests/authserver/ProtocolRunner.h"

#include <benchmark/benchmark.h>

namespace {

using namespace VorlenTest;

constexpr AS::ProtocolDate Day{1, 6, 2027};

void BM_RegistrationRun(benchmark::State &state)
{
    const auto prov = Vorlen::Platform::defaultProvisioning();
    TestServer server(prov, 0x1001, "123456", Day);
    Vorlen::Emulator::DeviceSetup setup;
    setup.serial = 42;
    for (auto _ : state) {
        Vorlen::Emulator::DeviceModel device(setup, prov);
        setDeviceDate(device, Day);
        const Registration reg = registerDevice(server, device, unsetBlock());
        if (reg.run.failedStep != 0)
            state.SkipWithError("registration failed");
    }
}
BENCHMARK(BM_RegistrationRun)->Unit(benchmark::kMicrosecond);

void BM_AccessRun(benchmark::State &state)
{
    const auto prov = Vorlen::Platform::defaultProvisioning();
    TestServer server(prov, 0x1001, "123456", Day);
    Vorlen::Emulator::DeviceSetup setup;
    setup.serial = 42;
    Vorlen::Emulator::DeviceModel device(setup, prov);
    setDeviceDate(device, Day);
    const Registration reg = registerDevice(server, device, pinBlock("2580"));
    for (auto _ : state) {
        const RunResult run = accessDevice(server, device, reg.wrappedKey, pinBlock("2580"), Day);
        if (run.failedStep != 0)
            state.SkipWithError("access failed");
    }
}
BENCHMARK(BM_AccessRun)->Unit(benchmark::kMicrosecond);

} // namespace
