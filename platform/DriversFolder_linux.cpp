/*
 * Resolves the drivers folder from a non-empty environment override, or else from the running
 * kernel's release name.
 */
#include "DriversFolder.h"

#include <cstdlib>

#include <sys/utsname.h>

namespace Vorlen::Platform {

std::string driversFolder()
{
    const char *env = std::getenv("VORLEN_DRIVERS_DIR");
    if (env && *env)
        return env;
    struct utsname name {};
    // An empty path means uname failed.
    if (uname(&name) != 0)
        return {};
    return std::string("/lib/modules/") + name.release;
}

} // namespace Vorlen::Platform
