/*
 * Turns a checksum-list key into a full path and tells whether that path, once lexically
 * normalised, still lies under its base folder; no symbolic links are followed.
 */
#include "IntegrityPaths.h"

#include "DriversFolder.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

// Lexically normalised path ("." and ".." resolved, no trailing separator).
QString cleaned(const std::string &path)
{
    return QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(path)));
}

bool isInside(const QString &path, const QString &folder)
{
    // A root base folder would become "//" once the separator is appended, so any absolute path
    // counts as inside it.
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // Requiring the separator keeps "/opt/app2" from counting as inside "/opt/app".
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

IntegrityPath resolveIntegrityKey(const std::string &key, const std::string &programFolder)
{
    std::string base;
    std::string rest;
    const std::size_t prefixLength = std::strlen(DriverKeyPrefix);
    if (key.compare(0, prefixLength, DriverKeyPrefix) == 0) {
        base = Vorlen::Platform::driversFolder();
        // Without a drivers folder, the result keeps an empty path and contained stays false.
        if (base.empty())
            return {};
        rest = key.substr(prefixLength);
    } else {
        base = programFolder;
        rest = key;
    }
    // Only the key part is rewritten. Example: "%DRIVER%\net\x.ko" with base "/lib/m" gives
    // "/lib/m/net/x.ko".
    std::replace(rest.begin(), rest.end(), '\\', '/');

    IntegrityPath result;
    result.path = base + rest;
    result.contained = isInside(cleaned(result.path), cleaned(base));
    return result;
}
