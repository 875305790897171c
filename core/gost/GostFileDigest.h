// Text digest of a file for the integrity control of the software's files.
#pragma once

#include <cstdint>
#include <string>

namespace Vorlen::Core::AuthenticationServer {

// GOST R 34.11-94 digest (FileDigestSboxes) of the file's bytes, each of the 32 digest
// bytes written with "%x" (no leading zero), so 32..64 characters. Empty when the file
// cannot be opened or read. The file is read in chunks: its size does not bound memory use.
std::string fileDigestText(const std::string &path);

// The text form above of a 32-byte digest.
std::string digestText(const std::uint8_t *digest);

} // namespace Vorlen::Core::AuthenticationServer
