// Where a key of the reference checksum list points to.
#pragma once

#include <string>

// The "%DRIVER%" prefix of a key stands for the system's drivers folder.
inline constexpr const char DriverKeyPrefix[] = "%DRIVER%";

struct IntegrityPath {
    std::string path;       // full path of the file; empty when it cannot be formed
    bool contained = false; // the path stays inside its base folder
};

// Full path of a key: a key starting with "%DRIVER%" continues from the drivers folder,
// any other key is appended unchanged to the program folder (so "/bin/a" lies inside it).
// Backslashes in the key separate folders. A key that climbs out of its base folder
// ("/../../etc/shadow") is marked as not contained.
IntegrityPath resolveIntegrityKey(const std::string &key, const std::string &programFolder);
