#include "RegistryTree.h"

#include "FileDescriptor.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vorlen::Platform {

namespace {

const char *rootKeyName(RegistryRoot root)
{
    switch (root) {
    case RegistryRoot::Users:
        return "HKEY_USERS";
    case RegistryRoot::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    }
    return "HKEY_USERS";
}

// A key or value name must stay one folder entry: nothing that climbs out of the tree,
// no empty step, no folder separator and no NUL.
bool isPlainName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

// The key names of a path ("a\b/c" gives a, b, c); nothing for a malformed path. An empty
// path names the root key itself.
std::optional<std::vector<std::string>> splitKeyPath(const std::string &path)
{
    std::vector<std::string> parts;
    if (path.empty())
        return parts;
    std::string current;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!isPlainName(current))
                return std::nullopt;
            parts.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!isPlainName(current))
        return std::nullopt;
    parts.push_back(std::move(current));
    return parts;
}

std::string rootFolder(RegistryRoot root)
{
    return registryRootPath() + "/" + rootKeyName(root);
}

std::optional<std::string> keyFolder(RegistryRoot root, const std::string &path)
{
    const auto parts = splitKeyPath(path);
    if (!parts)
        return std::nullopt;
    std::string folder = rootFolder(root);
    for (const std::string &part : *parts)
        folder += "/" + part;
    return folder;
}

bool isFolder(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates one folder; true when it exists afterwards (also when someone else made it).
bool makeFolder(const std::string &path)
{
    if (::mkdir(path.c_str(), 0755) == 0)
        return true;
    return errno == EEXIST && isFolder(path);
}

// Creates every missing folder of an absolute or relative path.
bool makeFolderPath(const std::string &path)
{
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        const std::string prefix = path.substr(0, pos);
        if (!prefix.empty() && !isFolder(prefix) && !makeFolder(prefix))
            return false;
    }
    return isFolder(path) || makeFolder(path);
}

bool writeAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string registryRootPath()
{
    const char *env = std::getenv("VORLEN_REGISTRY_ROOT");
    if (env && *env)
        return env;
    return "/etc/vorlen/registry";
}

bool regKeyExists(RegistryRoot root, const std::string &path)
{
    const auto folder = keyFolder(root, path);
    return folder && isFolder(*folder);
}

bool regCreateKeyPath(RegistryRoot root, const std::string &path)
{
    const auto parts = splitKeyPath(path);
    if (!parts)
        return false;
    // The root key always exists on the system this tree stands in for.
    std::string folder = rootFolder(root);
    if (!makeFolderPath(folder))
        return false;
    for (const std::string &part : *parts) {
        folder += "/" + part;
        if (!makeFolder(folder))
            return false;
    }
    return true;
}

bool regWriteByte(RegistryRoot root, const std::string &path, const std::string &valueName,
                  std::uint8_t data)
{
    const auto folder = keyFolder(root, path);
    if (!folder || !isPlainName(valueName) || !isFolder(*folder))
        return false;

    // Written beside the value and renamed over it, so a reader (the filter) never sees a
    // missing or empty value.
    const std::string target = *folder + "/" + valueName;
    std::string temp = *folder + "/." + valueName + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid())
        return false;
    const bool written = writeAll(fd.get(), &data, 1) && ::fchmod(fd.get(), 0644) == 0
        && ::fsync(fd.get()) == 0;
    const int closed = ::close(fd.release());
    if (!written || closed != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool regReadByte(RegistryRoot root, const std::string &path, const std::string &valueName,
                 std::uint8_t &data)
{
    const auto folder = keyFolder(root, path);
    if (!folder || !isPlainName(valueName))
        return false;
    const std::string file = *folder + "/" + valueName;
    int raw;
    do {
        raw = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    } while (raw < 0 && errno == EINTR);
    FileDescriptor fd(raw);
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;

    // Two bytes are asked for, to tell a one-byte value from a longer one.
    std::uint8_t buffer[2];
    size_t got = 0;
    while (got < sizeof buffer) {
        const ssize_t n = ::read(fd.get(), buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got > 1)
        return false;
    if (got == 1)
        data = buffer[0];
    return true;
}

} // namespace Vorlen::Platform
