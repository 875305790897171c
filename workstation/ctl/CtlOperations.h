// The device subcommands of vorlenctl: each reads the secrets it needs, runs the core
// operation on the chosen device through the same database, log records and device locks
// as the agent, and reports through CtlOutput.
#pragma once

#include "CtlDevices.h"
#include "CtlOptions.h"
#include "CtlOutput.h"
#include "DeviceChannel.h"
#include "SecretSource.h"

#include <memory>

class SettingsControl;

namespace Vorlen::Core::AuthenticationServer {
class AuthServerManager;
}

namespace Vorlen::Ctl {

struct CtlContext {
    Options options;
    std::shared_ptr<SettingsControl> settings;
    std::shared_ptr<Core::AuthenticationServer::AuthServerManager> manager;
    Core::AuthenticationServer::ChannelOpener openChannel;
    SecretSource *secrets = nullptr;
    SecretSource *confirmation = nullptr; // where register reads the code's confirmation
    CtlOutput *output = nullptr;
};

// One device subcommand (open, register, add-computer, cancel, change-pin, unlock) on the
// chosen device; returns the exit code.
ExitCode runDeviceCommand(CtlContext &context, const ConnectedDevice &device);

} // namespace Vorlen::Ctl
