// Whether the user may obtain administrative rights.
#pragma once

namespace Vorlen::Platform {

// True when the effective user is root, or a member of one of the system's administrator
// groups ("sudo" on Debian, "wheel" elsewhere, "admin" on older Ubuntu), the groups polkit
// asks for an administrator's password. Membership counts through the effective group and
// the supplementary groups of the process. VORLEN_FORCE_ADMIN=0 or 1 overrides the answer
// (for tests).
bool isUserAdmin();

} // namespace Vorlen::Platform
