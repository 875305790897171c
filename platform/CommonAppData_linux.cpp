/*
 * Returns the machine-wide data folder; a non-empty environment override takes precedence.
 */
#include "CommonAppData.h"

#include <cstdlib>

namespace Vorlen::Platform {

std::string commonAppDataPath()
{
    const char *env = std::getenv("VORLEN_COMMON_APPDATA");
    if (env && *env)
        return env;
    return "/var/lib";
}

} // namespace Vorlen::Platform
