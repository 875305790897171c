// What the device may already hold although the user has not yet been given it: a
// registration whose code (and generated PIN) the user has not confirmed, a registration
// being rolled back, or a PIN change whose new PIN was not yet shown. The record is written
// together with the device's row before the message on which the device commits, and
// cleared once the user has what was promised or the rollback succeeded.
#pragma once

#include "SecretBytes.h"

#include <cstdint>

namespace Vorlen::Core::AuthenticationServer {

struct PendingOperation {
    enum class Kind : int { Registration = 1, PinChange = 2 };
    enum class Stage : int { AwaitingUser = 0, RollingBack = 1 };

    std::uint32_t deviceId = 0;
    Kind kind = Kind::Registration;
    Stage stage = Stage::AwaitingUser;
    PinBlock registrationCode; // registration: the code the user must keep
    PinBlock pin;              // the PIN in force after the operation (zero bytes: none)
};

// What the device reports about this computer when a pending record is looked at.
enum class DeviceListing {
    NotRegistered, // the device says it is registered nowhere
    ListsThisServer,
    OtherServersOnly, // registered, every entry read, none is this computer
    Unknown,          // the device could not be read completely (or not at all)
};

// What the program does with an open record, given what the device reports.
enum class PendingAction {
    Keep,                // nothing can be decided now; ask again at the next plug-in
    ForgetRegistration,  // the device never committed (or is no longer ours): drop row and record
    ShowRegistration,    // the device is registered here: show the code and PIN for confirmation
    FinishRollback,      // the user cancelled: undo the registration with the stored code
    ShowPin,             // a PIN change may have taken effect: show the new PIN
};

PendingAction pendingAction(const PendingOperation &pending, DeviceListing listing);

} // namespace Vorlen::Core::AuthenticationServer
