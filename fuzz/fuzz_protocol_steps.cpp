// Runs one protocol of the server against the emulated device and replaces the device's
// answer before step 2 or step 3 with the fuzz input (whole, or laid over the true answer),
// so every server step meets arbitrary device messages in the state a real run leaves it.
//
// Input: byte 0 picks the protocol, byte 1 the step and the way the bytes are used, the
// rest is the device message.
#include "ProtocolRunner.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace VorlenTest;
using Vorlen::Emulator::DeviceModel;
using Vorlen::Emulator::DeviceSetup;

constexpr AS::ProtocolDate kToday{14, 12, 2026};
constexpr std::uint32_t kDeviceId = 0x01020304;

struct Fixture {
    Vorlen::Platform::ProvisioningValues prov = Vorlen::Platform::defaultProvisioning();
    TestServer server{prov, 0x0A0B0C0D, "777777", kToday};
    std::vector<std::uint8_t> freshState;      // a device registered nowhere
    std::vector<std::uint8_t> registeredState; // the same device registered on `server`
    Registration reg;

    Fixture()
    {
        DeviceSetup setup;
        setup.serial = kDeviceId;
        setup.name = "Флешка";
        setup.pin = "1234";
        DeviceModel device(setup, prov);
        setDeviceDate(device, kToday);
        freshState = device.saveState();
        reg = registerDevice(server, device, pinBlock("4321"));
        if (reg.run.failedStep != 0)
            std::abort();
        registeredState = device.saveState();
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    Fixture &f = fixture();
    const int protocol = data[0] % 5;
    const int step = 2 + (data[1] & 1);
    const bool overlay = (data[1] & 2) != 0;
    const Bytes input(data + 2, data + size);

    const Tamper tamper = [&](int at, Bytes &message) {
        if (at != step)
            return;
        if (!overlay) {
            message = input;
            return;
        }
        // Flip bytes of the true answer: reaches the checks after the length test.
        for (std::size_t i = 0; i < input.size() && i < message.size(); ++i)
            message[i] ^= input[i];
    };

    DeviceSetup setup;
    setup.serial = kDeviceId;
    DeviceModel device(setup, f.prov);
    const bool fresh = protocol == 0;
    if (!device.restoreState(fresh ? f.freshState : f.registeredState))
        std::abort();

    TestServer server = f.server;
    RunResult run;
    switch (protocol) {
    case 0: {
        std::uint8_t desc[64] = {};
        server.newRun();
        const Bytes request = buildRequest([&](std::uint8_t *out, std::size_t &len) {
            return AS::buildRegistrationRequest(kDeviceId, desc, server.pin.data(), pinBlock("4321").data(), out, len);
        });
        run = runProtocol(server, device, request, AS::registrationStep1, AS::registrationStep2,
                          AS::registrationStep3, tamper);
        if (run.failedStep == 0)
            AS::readRegistrationResult(run.output.data(), run.output.size(), nullptr, nullptr, nullptr, nullptr);
        break;
    }
    case 1:
        run = accessDevice(server, device, f.reg.wrappedKey, pinBlock("4321"), kToday, tamper);
        if (run.failedStep == 0)
            AS::readVerdict(run.output.data(), run.output.size(), AS::MsgAccessVerdict, 3, nullptr);
        break;
    case 2:
        run = resetDevice(server, device, f.reg.wrappedKey, f.reg.code, tamper);
        break;
    case 3:
        run = changePin(server, device, f.reg.wrappedKey, pinBlock("4321"), pinBlock("5555"), tamper);
        if (run.failedStep == 0)
            AS::readPinChangeResult(run.output.data(), run.output.size(), nullptr, nullptr);
        break;
    default: {
        TestServer second(f.prov, 0x55667788, "123456", kToday, 0x77);
        run = reregisterDevice(second, device, f.reg.code, tamper);
        if (run.failedStep == 0)
            AS::readReregistrationResult(run.output.data(), run.output.size(), nullptr, nullptr);
        break;
    }
    }
    AS::cryptoProtocolWipe(server.ctx);
    return 0;
}
