#include "UserAdmin.h"

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace Vorlen::Platform {

bool isUserAdmin()
{
    const char *force = std::getenv("VORLEN_FORCE_ADMIN");
    if (force && std::strcmp(force, "1") == 0)
        return true;
    if (force && std::strcmp(force, "0") == 0)
        return false;
    return geteuid() == 0;
}

} // namespace Vorlen::Platform
