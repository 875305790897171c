// What the agent does at the next start with the device plugged in, without dialogs: the
// device's pending record is settled by pendingAction() (the user confirms whatever is
// shown) and a row the device does not back is dropped, as the plug-in check does.
#pragma once

#include "AuthServerManager.h"
#include "DeviceModel.h"

#include <optional>
#include <string>

namespace OperationTest {

struct Settled {
    bool hadPending = false;
    Vorlen::Core::AuthenticationServer::PendingAction action = Vorlen::Core::AuthenticationServer::PendingAction::Keep;
    std::optional<Vorlen::Core::AuthenticationServer::PinBlock> shownPin;  // a PIN the user was shown
    std::optional<Vorlen::Core::AuthenticationServer::PinBlock> shownCode; // a code the user was shown
    bool rollbackFailed = false;
    bool droppedRow = false;
};

Vorlen::Core::AuthenticationServer::DeviceListing listing(const Vorlen::Emulator::DeviceModel &model,
                                                          std::uint32_t serverId);

Settled settlePending(const std::string &dbPath, std::uint32_t serverId,
                      const Vorlen::Core::AuthenticationServer::PinBlock &serverPin,
                      Vorlen::Emulator::DeviceModel &model);

} // namespace OperationTest
