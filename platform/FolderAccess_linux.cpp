#include "FolderAccess.h"

#include "FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vorlen::Platform {

namespace {

// Group id of "users"; false when there is no such group.
bool usersGroupId(gid_t &gid)
{
    long size = sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct group entry {};
    struct group *found = nullptr;
    int rc;
    while ((rc = getgrnam_r("users", &entry, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (rc != 0 || !found)
        return false;
    gid = found->gr_gid;
    return true;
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
    const bool haveGroup = usersGroupId(gid);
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

} // namespace Vorlen::Platform
