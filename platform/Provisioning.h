// Provisioning values: the keys and codes every program of one installation shares
// (agent, registration database readers, device emulator). They come from an INI file
// so that an installation can set its own; a missing file or key gives the built-in value.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Vorlen::Platform {

using Key32 = std::array<std::uint8_t, 32>;

struct ProvisioningValues {
    Key32 wrappingKey{};          // wraps device keys stored in sm.db
    Key32 registrationMasterA{};  // primary registration key derivation (device holds the same)
    Key32 registrationMasterB{};  // re-registration key derivation (device holds the same)
    Key32 serverIdKey{};          // MAC key of the server identifier
    std::string defaultServerPin; // six decimal digits

    void wipe();
};

// The built-in values.
ProvisioningValues defaultProvisioning();

// Path of the provisioning file: $VORLEN_PROVISIONING, else /etc/vorlen/provisioning.ini.
std::string provisioningFilePath();

// Reads group "provisioning" of the given INI file: hex keys wrapping_key,
// registration_master_a, registration_master_b, server_id_key (64 hex digits each) and the
// text default_server_pin (six digits). A missing or malformed entry keeps its default.
ProvisioningValues loadProvisioning(const std::string &path);

// loadProvisioning(provisioningFilePath()), read on every call (the file is small).
ProvisioningValues provisioning();

} // namespace Vorlen::Platform
