// Parameter records of the protocol runs of AuthServerManager. They carry PIN blocks and
// registration codes: every copy wipes its secrets when it is destroyed.
#pragma once

#include "RegistrationTime.h"

#include <array>
#include <cstdint>
#include <string>

namespace Vorlen::Core::AuthenticationServer {

// 16 bytes: the characters of a PIN or code followed by 0xFF bytes. Sixteen 0xFF bytes: none
// given (or: generate one); sixteen zero bytes: the device works without a PIN.
using PinBlockBytes = std::array<std::uint8_t, 16>;
using DescriptionBytes = std::array<std::uint8_t, 64>;

struct RegistrationParams {
    std::string devicePath;
    std::uint32_t deviceId = 0;
    PinBlockBytes devicePin{};        // in: requested / all 0xFF = generate / all 0 = no PIN; out: in force
    PinBlockBytes serverPin{};
    PinBlockBytes registrationCode{}; // out
    DescriptionBytes description{};
    RegistrationTime time;

    RegistrationParams() = default;
    RegistrationParams(const RegistrationParams &) = default;
    RegistrationParams &operator=(const RegistrationParams &) = default;
    ~RegistrationParams() { wipe(); }
    void wipe();
};

struct ResetParams {
    std::string devicePath;
    std::uint32_t deviceId = 0;
    PinBlockBytes serverPin{};
    PinBlockBytes registrationCode{}; // as entered
    RegistrationTime time;

    ResetParams() = default;
    ResetParams(const ResetParams &) = default;
    ResetParams &operator=(const ResetParams &) = default;
    ~ResetParams() { wipe(); }
    void wipe();
};

struct PinChangeParams {
    std::string devicePath;
    std::uint32_t deviceId = 0;
    PinBlockBytes newPin{};    // in: requested / all 0xFF = generate; out: in force
    PinBlockBytes serverPin{};
    PinBlockBytes x{};         // the current PIN block, or the registration code to unlock
    RegistrationTime time;

    PinChangeParams() = default;
    PinChangeParams(const PinChangeParams &) = default;
    PinChangeParams &operator=(const PinChangeParams &) = default;
    ~PinChangeParams() { wipe(); }
    void wipe();
};

struct ReregistrationParams {
    std::string devicePath;
    std::uint32_t deviceId = 0;
    PinBlockBytes serverPin{};
    PinBlockBytes registrationCode{}; // as entered
    RegistrationTime time;

    ReregistrationParams() = default;
    ReregistrationParams(const ReregistrationParams &) = default;
    ReregistrationParams &operator=(const ReregistrationParams &) = default;
    ~ReregistrationParams() { wipe(); }
    void wipe();
};

} // namespace Vorlen::Core::AuthenticationServer
