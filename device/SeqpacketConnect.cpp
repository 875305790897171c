/*
 * Creates a non-blocking, close-on-exec SOCK_SEQPACKET socket and starts its connect to a Unix
 * socket path. The descriptor is returned even when the connect fails, and *connectError tells the
 * outcome.
 */
#include "SeqpacketConnect.h"

#include "SystemCallLog.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>

using Vorlen::Platform::FileDescriptor;

FileDescriptor startSeqpacketConnect(const std::string &socketPath, int *connectError)
{
    *connectError = 0;
    sockaddr_un address{};
    // sun_path must also hold the terminating NUL.
    if (socketPath.size() >= sizeof address.sun_path)
        return FileDescriptor();
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    FileDescriptor fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) {
        logCallFailure("socket", socketPath, errno);
        return fd;
    }
    int rc;
    // A connect interrupted by a signal is retried.
    do {
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    *connectError = rc == 0 ? 0 : errno;
    return fd;
}
