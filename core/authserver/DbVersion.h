// Format version of the registration database.
#pragma once

#include <cstdint>
#include <string>

namespace Vorlen::Core::AuthenticationServer {

// major = minor = 255 with an empty description: the database has no version row.
struct DbVersion {
    std::uint8_t major = 255;
    std::uint8_t minor = 255;
    std::string description;

    bool isMissing() const { return major == 255 && minor == 255 && description.empty(); }
};

} // namespace Vorlen::Core::AuthenticationServer
