// The machine-wide application data folder.
#pragma once

#include <string>

namespace Vorlen::Platform {

// $VORLEN_COMMON_APPDATA when set, otherwise /var/lib. Not created here.
std::string commonAppDataPath();

} // namespace Vorlen::Platform
