// Whether the process runs with administrative rights.
#pragma once

namespace Vorlen::Platform {

// True when the effective user is root. VORLEN_FORCE_ADMIN=0 or 1 overrides the answer
// (for tests).
bool isUserAdmin();

} // namespace Vorlen::Platform
