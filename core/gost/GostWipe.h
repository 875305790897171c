// Clearing memory that held secrets, in a way the compiler cannot drop.
#pragma once

#include <cstddef>

namespace Vorlen::Core::AuthenticationServer {

void gostWipe(void *data, std::size_t length);

} // namespace Vorlen::Core::AuthenticationServer
