// Feeds the emulated device a sequence of arbitrary request frames. The input is cut into
// frames by their own heads (a frame announcing more than is left takes the rest), so one
// input can set the date, start a protocol run and continue it.
#include "DeviceModel.h"
#include "Provisioning.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const Vorlen::Platform::ProvisioningValues &provisioning()
{
    static const Vorlen::Platform::ProvisioningValues prov = Vorlen::Platform::defaultProvisioning();
    return prov;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    Vorlen::Emulator::DeviceSetup setup;
    setup.serial = 0x01020304;
    setup.name = "Флешка";
    if (data[0] & 1)
        setup.pin = "1234";
    setup.unconfigured = (data[0] & 2) != 0;
    Vorlen::Emulator::DeviceModel device(setup, provisioning());
    if (data[0] & 4)
        device.setFault(Vorlen::Emulator::ModelFault::BadMac);
    if (data[0] & 8)
        device.setFault(Vorlen::Emulator::ModelFault::HugeServerCount);

    std::size_t offset = 1;
    while (offset < size) {
        std::size_t frame = size - offset;
        if (frame >= 3) {
            const std::size_t announced = 3 + (data[offset + 1] | std::size_t(data[offset + 2]) << 8);
            if (announced < frame)
                frame = announced;
        }
        const auto answer = device.handleFrame(data + offset, frame);
        // An answer is one whole frame: its head announces exactly the bytes that follow.
        if (!answer.empty() && (answer.size() < 3 || 3 + (answer[1] | std::size_t(answer[2]) << 8) != answer.size()))
            std::abort();
        offset += frame;
    }

    // The state the run left behind survives a save and restore unchanged.
    const auto state = device.saveState();
    Vorlen::Emulator::DeviceModel copy(setup, provisioning());
    if (!copy.restoreState(state) || copy.saveState() != state)
        std::abort();
    return 0;
}
