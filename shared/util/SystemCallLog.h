// Debug records of failed system and library calls: the call, the device or file it
// worked on, and the error. Only names and error codes are recorded, never the bytes
// that were being moved (device reports carry keys and PIN digests).
#pragma once

#include <string>

// "<call> <object>: <strerror(error)> (errno <error>)" at debug level.
void logCallFailure(const char *call, const std::string &object, int error);

// "<call> <object>: <what>" at debug level, for failures that set no errno (timeouts,
// short transfers, hang-ups).
void logCallFailure(const char *call, const std::string &object, const char *what);
