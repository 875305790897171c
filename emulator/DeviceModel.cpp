#include "DeviceModel.h"

namespace Vorlen::Emulator {

struct DeviceModel::Session {
};

DeviceModel::DeviceModel(const DeviceSetup &setup, const Vorlen::Platform::ProvisioningValues &prov)
    : prov_(prov), serial_(setup.serial), type_(setup.type), maxTries_(setup.maxTries)
{
}

DeviceModel::~DeviceModel() { prov_.wipe(); }

std::vector<std::uint8_t> DeviceModel::handleFrame(const std::uint8_t *, std::size_t) { return {}; }
std::vector<std::uint8_t> DeviceModel::saveState() const { return {}; }
bool DeviceModel::restoreState(const std::vector<std::uint8_t> &) { return false; }
std::uint8_t DeviceModel::status() const { return state_; }
bool DeviceModel::usesPin() const { return false; }
std::vector<std::uint8_t> DeviceModel::infoRecord() const { return std::vector<std::uint8_t>(207, 0xFF); }

} // namespace Vorlen::Emulator
