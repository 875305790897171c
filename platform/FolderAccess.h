// Sharing the data folder with the members of the agent's group, and testing access to it.
#pragma once

#include <string>

namespace Vorlen::Platform {

// The group the data folder is shared with: "vorlen" (made by the package), or "users"
// where there is no such group.
inline constexpr const char *kSharingGroup = "vorlen";
inline constexpr const char *kFallbackSharingGroup = "users";

// Gives the sharing group full access to folder: the folder's group becomes that group (kept
// as it is when neither group exists or it cannot be set), the group gets rwx and the setgid
// bit so that new entries inherit the group; the entries directly in the folder get the
// group and group read/write as well (symbolic links are left alone). Returns true when
// the folder's current permissions could be read; a failure to change them is ignored.
bool grantUsersFullAccess(const std::string &folder);

// For a file the program has just created: adds group read/write when its folder is
// shared (setgid), so other users of the group can use it too. Silent on failure.
void shareCreatedFile(const std::string &path);

// True when the calling user may list, read and create entries in folder.
bool folderUsable(const std::string &folder);

// Name of the group owning folder; empty when the folder or the group name cannot be read.
std::string folderGroupName(const std::string &folder);

// Login name of the real user; the numeric id as text when it has no name.
std::string currentUserName();

} // namespace Vorlen::Platform
