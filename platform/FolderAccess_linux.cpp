#include "FolderAccess.h"

#include "FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vorlen::Platform {

namespace {

// Runs a getgr*_r/getpw*_r style lookup with a buffer that grows on ERANGE; the entry is
// valid while buffer lives. False when there is no entry or the lookup fails.
template <typename Entry, typename Lookup>
bool lookUp(Entry &entry, std::vector<char> &buffer, Lookup lookup)
{
    long size = sysconf(_SC_GETGR_R_SIZE_MAX);
    buffer.assign(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    Entry *found = nullptr;
    int rc;
    while ((rc = lookup(&entry, buffer.data(), buffer.size(), &found)) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return rc == 0 && found;
}

bool groupId(const char *name, gid_t &gid)
{
    struct group entry {};
    std::vector<char> buffer;
    if (!lookUp(entry, buffer, [name](struct group *e, char *b, size_t n, struct group **f) {
            return getgrnam_r(name, e, b, n, f);
        }))
        return false;
    gid = entry.gr_gid;
    return true;
}

// Group id of the sharing group; false when neither it nor the fallback exists.
bool sharingGroupId(gid_t &gid)
{
    return groupId(kSharingGroup, gid) || groupId(kFallbackSharingGroup, gid);
}

// Gives the open entry the group (when known) and adds the mode bits; failures are
// ignored, the entry then keeps what it had.
void shareOpenEntry(int fd, const struct stat &st, bool haveGroup, gid_t gid, mode_t add)
{
    if (haveGroup && st.st_gid != gid && fchown(fd, static_cast<uid_t>(-1), gid) != 0) {
        // Not permitted (not the owner or not a member): the group stays as it is.
    }
    // chown may clear setgid on some systems: the mode is set afterwards from the old one.
    if (fchmod(fd, (st.st_mode & 07777) | add) != 0) {
        // Left as it is.
    }
}

int openNoFollow(int dirFd, const char *name, int flags)
{
    int fd;
    do {
        fd = ::openat(dirFd, name, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The entries directly in the folder; symbolic links and special files are skipped so
// that nothing outside the folder is ever changed.
void shareEntries(int folderFd, bool haveGroup, gid_t gid)
{
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (struct dirent *e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(folderFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            FileDescriptor fd(openNoFollow(folderFd, e->d_name, O_RDONLY));
            if (fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
                shareOpenEntry(fd.get(), st, haveGroup, gid, S_IRGRP | S_IWGRP);
        } else if (S_ISDIR(st.st_mode)) {
            FileDescriptor fd(openNoFollow(folderFd, e->d_name, O_RDONLY | O_DIRECTORY));
            if (fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode))
                shareOpenEntry(fd.get(), st, haveGroup, gid, S_IRWXG | S_ISGID);
        }
    }
    ::closedir(dir); // closes listFd
}

std::string parentFolder(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

bool grantUsersFullAccess(const std::string &folder)
{
    int raw;
    do {
        raw = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (raw < 0 && errno == EINTR);
    FileDescriptor fd(raw);
    if (!fd.valid())
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return false;

    gid_t gid = 0;
    const bool haveGroup = sharingGroupId(gid);
    shareOpenEntry(fd.get(), st, haveGroup, gid, S_IRWXG | S_ISGID);
    shareEntries(fd.get(), haveGroup, gid);
    return true;
}

void shareCreatedFile(const std::string &path)
{
    struct stat folder {};
    if (::stat(parentFolder(path).c_str(), &folder) != 0 || !(folder.st_mode & S_ISGID))
        return;
    FileDescriptor fd(openNoFollow(AT_FDCWD, path.c_str(), O_RDONLY));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (fchmod(fd.get(), (st.st_mode & 07777) | S_IRGRP | S_IWGRP) != 0) {
        // Left as it is.
    }
}

bool folderUsable(const std::string &folder)
{
    return ::access(folder.c_str(), R_OK | W_OK | X_OK) == 0;
}

std::string folderGroupName(const std::string &folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return {};
    struct group entry {};
    std::vector<char> buffer;
    const gid_t gid = st.st_gid;
    if (!lookUp(entry, buffer, [gid](struct group *e, char *b, size_t n, struct group **f) {
            return getgrgid_r(gid, e, b, n, f);
        }))
        return {};
    return entry.gr_name;
}

std::string currentUserName()
{
    struct passwd entry {};
    std::vector<char> buffer;
    const uid_t uid = ::getuid();
    if (!lookUp(entry, buffer, [uid](struct passwd *e, char *b, size_t n, struct passwd **f) {
            return getpwuid_r(uid, e, b, n, f);
        }))
        return std::to_string(uid);
    return entry.pw_name;
}

} // namespace Vorlen::Platform
