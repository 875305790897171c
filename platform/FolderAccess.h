// Sharing the data folder with the members of the "users" group.
#pragma once

#include <string>

namespace Vorlen::Platform {

// Gives the group "users" full access to folder: the folder's group becomes "users" (kept
// as it is when that group is missing or cannot be set), the group gets rwx and the setgid
// bit so that new entries inherit the group; the entries directly in the folder get the
// group and group read/write as well (symbolic links are left alone). Returns true when
// the folder's current permissions could be read; a failure to change them is ignored.
bool grantUsersFullAccess(const std::string &folder);

// For a file the program has just created: adds group read/write when its folder is
// shared (setgid), so other users of the group can use it too. Silent on failure.
void shareCreatedFile(const std::string &path);

} // namespace Vorlen::Platform
