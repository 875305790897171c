// Text digest of a file for the integrity control of the software's files.
#pragma once

#include <string>

namespace Vorlen::Core::AuthenticationServer {

// GOST R 34.11-94 digest (FileDigestSboxes) of the file's bytes, each of the 32 digest
// bytes written with "%x" (no leading zero), so 32..64 characters. Empty when the file
// cannot be opened or read. The file is read in chunks: its size does not bound memory use.
std::string fileDigestText(const std::string &path);

} // namespace Vorlen::Core::AuthenticationServer
