/*
 * Decides whether the process counts as an administrator. The environment override is checked
 * first, then an effective uid of root, then membership of any existing group among sudo, wheel
 * and admin. Membership counts through the effective group id or the supplementary group ids.
 */
#include "UserAdmin.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <grp.h>
#include <unistd.h>

namespace Vorlen::Platform {

namespace {

// The group id of an administrator group; false when the system has no such group.
bool adminGroupId(const char *name, gid_t &gid)
{
    std::vector<char> buffer(4096);
    group entry{};
    group *found = nullptr;
    for (;;) {
        const int rc = getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found);
        // The buffer doubles on ERANGE up to 1 MiB; beyond that, ERANGE is treated as a failed
        // lookup.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || !found)
            return false;
        gid = found->gr_gid;
        return true;
    }
}

bool inProcessGroups(gid_t gid)
{
    if (getegid() == gid)
        return true;
    // Called with a size of zero, getgroups returns the number of supplementary groups, which
    // sizes the vector.
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // If the call fails, got is negative and the loop checks nothing.
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<std::size_t>(i)] == gid)
            return true;
    }
    return false;
}

} // namespace

bool isUserAdmin()
{
    const char *force = std::getenv("VORLEN_FORCE_ADMIN");
    // Only the exact strings 1 and 0 override the answer; any other value falls through to the
    // real checks.
    if (force && std::strcmp(force, "1") == 0)
        return true;
    if (force && std::strcmp(force, "0") == 0)
        return false;
    if (geteuid() == 0)
        return true;
    static constexpr std::array<const char *, 3> kAdminGroups = {"sudo", "wheel", "admin"};
    for (const char *name : kAdminGroups) {
        gid_t gid = 0;
        if (adminGroupId(name, gid) && inProcessGroups(gid))
            return true;
    }
    return false;
}

} // namespace Vorlen::Platform
