// The start of a connection to an emulated device's socket: a non-blocking SOCK_SEQPACKET
// socket and its connect, shared by the opening of a device and the probe of a listing.
#pragma once

#include "FileDescriptor.h"

#include <string>

// The socket, connecting or connected to socketPath; invalid when the path does not fit a
// socket address or no socket could be made (logged). *connectError is 0 when connected,
// otherwise the connect's errno (EINPROGRESS: still on its way).
Vorlen::Platform::FileDescriptor startSeqpacketConnect(const std::string &socketPath, int *connectError);
