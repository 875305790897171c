// One device row of the registration database as the device list shows it.
#pragma once

#include "RegistrationTime.h"

#include <cstdint>

namespace Vorlen::Core::AuthenticationServer {

struct RegisteredDevice {
    std::uint32_t id = 0;
    std::uint8_t description[64] = {};
    RegistrationTime time;
};

} // namespace Vorlen::Core::AuthenticationServer
