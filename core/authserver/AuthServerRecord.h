// The authentication server's own row of the registration database, as one block.
#pragma once

#include <cstdint>
#include <type_traits>

namespace Vorlen::Core::AuthenticationServer {

// Contiguous, 148 bytes: callers build and read it as one block. It holds the server key,
// PIN block and generator state: wipe it when done.
struct AuthServerRecord {
    std::uint32_t id;
    std::uint8_t key[32];
    std::uint8_t pin[16];
    std::uint8_t rnd_state[32];
    std::uint8_t description[64];
};

static_assert(sizeof(AuthServerRecord) == 148);
static_assert(std::is_standard_layout_v<AuthServerRecord>);

} // namespace Vorlen::Core::AuthenticationServer
