// A small machine-wide key/value tree in the shape of the Windows registry, kept as a
// folder tree: every root key is a folder under the registry root, every key a sub-folder
// (a backslash, or a forward slash, separates the keys of a path) and every value a file
// holding its raw bytes. A key exists when its folder exists.
#pragma once

#include <cstdint>
#include <string>

namespace Vorlen::Platform {

enum class RegistryRoot {
    Users,        // HKEY_USERS
    LocalMachine, // HKEY_LOCAL_MACHINE
};

// $VORLEN_REGISTRY_ROOT when set, otherwise /etc/vorlen/registry.
std::string registryRootPath();

// The key can be opened. False also for a malformed path.
bool regKeyExists(RegistryRoot root, const std::string &path);

// Creates the key and every missing key above it; true when the whole path exists after.
bool regCreateKeyPath(RegistryRoot root, const std::string &path);

// Sets the value to the one byte of data (replacing it in one step, so a reader sees the
// old or the new byte); false when the key does not exist or the write fails.
bool regWriteByte(RegistryRoot root, const std::string &path, const std::string &valueName,
                  std::uint8_t data);

// Reads at most one byte of the value: true with data set from a one-byte value, true with
// data unchanged for an empty value; false when the key or value cannot be read or the
// value is longer than one byte.
bool regReadByte(RegistryRoot root, const std::string &path, const std::string &valueName,
                 std::uint8_t &data);

} // namespace Vorlen::Platform
