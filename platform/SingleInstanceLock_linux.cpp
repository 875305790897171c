#include "SingleInstanceLock.h"

#include "FileDescriptor.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Vorlen::Platform {

namespace {
constexpr const char *kLockName = "0589b50f-0b85-4a77-afa6-fe6e6cde0001";
}

SingleInstanceLock::SingleInstanceLock() : path_(defaultPath()) {}

SingleInstanceLock::SingleInstanceLock(std::string path) : path_(std::move(path)) {}

SingleInstanceLock::~SingleInstanceLock()
{
    if (fd_ >= 0)
        ::close(fd_); // closing the only descriptor drops the lock
}

std::string SingleInstanceLock::defaultPath()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/" + kLockName + ".lock";
    return std::string("/tmp/") + kLockName + "-" + std::to_string(getuid()) + ".lock";
}

SingleInstanceLock::Result SingleInstanceLock::tryAcquire()
{
    if (fd_ >= 0)
        return Result::Acquired;

    int fd;
    do {
        // No symbolic links: in a shared folder such as /tmp the name may be planted.
        fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A lock file we may not open belongs to someone else: the start is refused, as
        // when the lock is held.
        return (errno == EACCES || errno == EPERM || errno == ELOOP) ? Result::HeldElsewhere : Result::Failed;
    }
    FileDescriptor file(fd);

    int rc;
    do {
        rc = ::flock(file.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return errno == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;

    fd_ = file.release();
    return Result::Acquired;
}

} // namespace Vorlen::Platform
