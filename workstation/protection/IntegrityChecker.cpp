#include "IntegrityChecker.h"

#include "GostFileDigest.h"
#include "IntegrityPaths.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

enum class Presence { Absent, Present, Unknown };

// Whether something exists at the path; Unknown when the test itself fails (no access to
// a folder on the way, for example), which is not the same as absent.
Presence presence(const std::string &path, std::filesystem::file_status *status = nullptr)
{
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    if (status)
        *status = st;
    if (st.type() == std::filesystem::file_type::not_found)
        return Presence::Absent;
    return ec ? Presence::Unknown : Presence::Present;
}

// One line of the settings file without its line end ("\n" or "\r\n").
bool readLine(std::istream &in, std::string &line)
{
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

} // namespace

IntegrityChecker::IntegrityChecker(const std::string &configPath)
    : configPath_(configPath)
{
}

void IntegrityChecker::check(const std::string &programFolder)
{
    if (presence(programFolder) != Presence::Present) {
        results_.append({programFolder, IntegrityFolderNotFound});
        return;
    }
    if (presence(configPath_) != Presence::Present) {
        results_.append({configPath_, IntegrityNotFound});
        return;
    }

    std::ifstream in(configPath_, std::ios::binary);
    std::string line;
    bool inSection = false;
    while (readLine(in, line)) {
        if (!inSection) {
            inSection = line == "[hash]";
            continue;
        }
        if (line.empty())
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || line.front() == '[') {
            // The section ends here; this line may open a further "[hash]" section itself.
            inSection = line == "[hash]";
            continue;
        }
        checkEntry(line.substr(0, eq), line.substr(eq + 1), programFolder);
    }
}

void IntegrityChecker::checkEntry(const std::string &key, const std::string &value,
                                  const std::string &programFolder)
{
    const IntegrityPath target = resolveIntegrityKey(key, programFolder);
    std::filesystem::file_status status;
    const Presence present = target.path.empty() ? Presence::Absent : presence(target.path, &status);
    if (present == Presence::Absent) {
        results_.append({key, IntegrityNotFound});
        return;
    }
    // Only regular files inside their base folder are read: a key climbing out of it, a
    // folder, a device or a pipe (which could block the check forever) is reported as not
    // computable, as is a path whose existence cannot be tested.
    if (present == Presence::Unknown || !target.contained
        || status.type() != std::filesystem::file_type::regular) {
        results_.append({key, IntegrityUnreadable});
        return;
    }
    const std::string digest = Vorlen::Core::AuthenticationServer::fileDigestText(target.path);
    if (digest.empty()) {
        results_.append({key, IntegrityUnreadable});
        return;
    }
    if (value.empty())
        return; // no reference value: not checked, not reported
    results_.append({key, value == digest ? IntegrityMatch : IntegrityMismatch});
}
