/*
 * Overwrites the secret blocks of each parameter record in place through gostWipe, one call per
 * block.
 */
#include "RunParams.h"

#include "GostWipe.h"

namespace Vorlen::Core::AuthenticationServer {

namespace {
// Fold expression: one wipe per argument, in argument order.
template <typename... Blocks>
void wipeAll(Blocks &...blocks)
{
    (gostWipe(blocks.data(), blocks.size()), ...);
}
} // namespace

void RegistrationParams::wipe()
{
    wipeAll(devicePin, serverPin, registrationCode);
}

void ResetParams::wipe()
{
    wipeAll(serverPin, registrationCode);
}

void PinChangeParams::wipe()
{
    wipeAll(newPin, serverPin, x);
}

void ReregistrationParams::wipe()
{
    wipeAll(serverPin, registrationCode);
}

} // namespace Vorlen::Core::AuthenticationServer
