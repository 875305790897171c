/*
 * Performs the agent's start-up recovery for one device without dialogs. listing classifies the
 * model's registration against a server id. settlePending then applies pendingAction's choice for
 * any pending record and drops a database row the device does not back. The listing is taken once,
 * before the pending action runs, and the final row check uses that value. The result is returned
 * in Settled, and the test applies the shown code and PIN to its notes.
 */
#include "PendingRecovery.h"

#include "ModelChannel.h"

using namespace Vorlen::Core::AuthenticationServer;
using Vorlen::Emulator::DeviceModel;

namespace OperationTest {

DeviceListing listing(const DeviceModel &model, std::uint32_t serverId)
{
    // Any state other than registered counts as NotRegistered, whatever authServers holds.
    if (model.state() != DeviceModel::StateRegistered)
        return DeviceListing::NotRegistered;
    for (const auto &entry : model.authServers())
        if (entry.id == serverId)
            return DeviceListing::ListsThisServer;
    return DeviceListing::OtherServersOnly;
}

Settled settlePending(const std::string &dbPath, std::uint32_t serverId, const PinBlock &serverPin, DeviceModel &model)
{
    AuthServerManager manager(dbPath);
    Settled settled;
    const DeviceListing listed = listing(model, serverId);
    // Without a pending record, the function goes straight to the row check.
    if (const auto pending = manager.pendingOperation(model.serial())) {
        settled.hadPending = true;
        settled.action = pendingAction(*pending, listed);
        switch (settled.action) {
        case PendingAction::ForgetRegistration:
            manager.forgetDevice(model.serial());
            break;
        case PendingAction::ShowRegistration:
            // The code and PIN are returned so the caller can record what the user was shown
            // before the pending record is confirmed.
            settled.shownCode = pending->registrationCode;
            settled.shownPin = pending->pin;
            manager.confirmPending(model.serial());
            break;
        case PendingAction::FinishRollback: {
            // The rollback runs over a fresh fault-free channel on the same model. The serial,
            // server PIN and pending code identify the registration to reset, and a failure is
            // only recorded.
            ModelChannel channel(model, "model#device");
            CodeParams p;
            p.deviceId = model.serial();
            p.serverPin = serverPin;
            p.registrationCode = pending->registrationCode;
            p.time = RegistrationTime::now();
            settled.rollbackFailed = !manager.resetRegistration(channel, p).ok();
            break;
        }
        case PendingAction::ShowPin:
            settled.shownPin = pending->pin;
            manager.confirmPendingPin(model.serial());
            break;
        case PendingAction::Keep:
            break;
        }
    }
    // A row survives only if the device, as listed before the action, names this server.
    if (manager.isDeviceRegistered(model.serial()) && listed != DeviceListing::ListsThisServer) {
        manager.forgetDevice(model.serial());
        settled.droppedRow = true;
    }
    return settled;
}

} // namespace OperationTest
