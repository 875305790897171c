// The folder of the system's drivers (the %DRIVER% prefix of the integrity list).
#pragma once

#include <string>

namespace Vorlen::Platform {

// $VORLEN_DRIVERS_DIR when set, otherwise /lib/modules/<running kernel release>; empty
// when the kernel release cannot be read.
std::string driversFolder();

} // namespace Vorlen::Platform
