#include "PendingOperation.h"

namespace Vorlen::Core::AuthenticationServer {

PendingAction pendingAction(const PendingOperation &pending, DeviceListing listing)
{
    if (pending.kind == PendingOperation::Kind::PinChange) {
        // Whether the device took the new PIN cannot be asked without spending a try:
        // the user gets the new PIN and is told that the old one may still be in force.
        return PendingAction::ShowPin;
    }
    switch (listing) {
    case DeviceListing::NotRegistered:
    case DeviceListing::OtherServersOnly:
        return PendingAction::ForgetRegistration;
    case DeviceListing::ListsThisServer:
        return pending.stage == PendingOperation::Stage::RollingBack ? PendingAction::FinishRollback
                                                                      : PendingAction::ShowRegistration;
    case DeviceListing::Unknown:
        break;
    }
    return PendingAction::Keep;
}

} // namespace Vorlen::Core::AuthenticationServer
