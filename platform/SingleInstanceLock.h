// One running instance per user session: an exclusive lock on a file in the session's
// runtime folder, held until the lock object is destroyed or the process ends.
#pragma once

#include <string>

namespace Vorlen::Platform {

class SingleInstanceLock {
public:
    enum class Result {
        Acquired,     // this process is the only instance
        HeldElsewhere,// another instance holds the lock, or the lock file is not ours
        Failed,       // the lock could not be tried for another reason
    };

    // Lock on $XDG_RUNTIME_DIR/0589b50f-0b85-4a77-afa6-fe6e6cde0001.lock, or on
    // /tmp/0589b50f-0b85-4a77-afa6-fe6e6cde0001-<uid>.lock without a runtime folder.
    SingleInstanceLock();
    explicit SingleInstanceLock(std::string path);
    ~SingleInstanceLock();

    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // Tries once, without waiting. Calling it again while held answers Acquired.
    Result tryAcquire();
    bool isHeld() const { return fd_ >= 0; }
    const std::string &path() const { return path_; }

    static std::string defaultPath();

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace Vorlen::Platform
