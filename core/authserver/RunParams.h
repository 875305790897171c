// Parameters and outputs of the five device operations. Secrets are held in secret types
// that wipe themselves: copies of these records need no care.
#pragma once

#include "RegistrationTime.h"
#include "SecretBytes.h"

#include <array>
#include <cstdint>

namespace Vorlen::Core::AuthenticationServer {

using PinBlockBytes = PinBlock;
using DescriptionBytes = std::array<std::uint8_t, 64>;

struct AccessParams {
    std::uint32_t deviceId = 0; // the verdict must name this device
    PinBlock pin;               // sixteen zero bytes when the device works without a PIN
};

struct RegistrationParams {
    std::uint32_t deviceId = 0;
    PinBlock devicePin;   // requested / all 0xFF = generate / all 0 = no PIN
    PinBlock serverPin;
    DescriptionBytes description{};
    RegistrationTime time;
};

struct RegistrationOutput {
    PinBlock devicePin;        // the PIN in force
    PinBlock registrationCode; // the code the user must keep
};

// Re-registration and cancellation: both are proved by the registration code.
struct CodeParams {
    std::uint32_t deviceId = 0;
    PinBlock serverPin;
    PinBlock registrationCode; // as entered
    RegistrationTime time;
};
using ReregistrationParams = CodeParams;
using ResetParams = CodeParams;

struct PinChangeParams {
    std::uint32_t deviceId = 0;
    PinBlock newPin;    // requested / all 0xFF = generate
    PinBlock serverPin;
    PinBlock x;         // the current PIN block, or the registration code to unlock
    RegistrationTime time;
};

} // namespace Vorlen::Core::AuthenticationServer
