// Checks the files listed in the "[hash]" section of the settings file against their
// reference checksums.
#pragma once

#include "IntegrityResult.h"

#include <string>

// Section lines are "key=checksum": the key is a path appended to the program folder
// ("/bin/agent") or one starting with "%DRIVER%"; the checksum is fileDigestText's text.
// Only reads: neither the settings file nor a listed file is ever written.
class IntegrityChecker {
public:
    explicit IntegrityChecker(const std::string &configPath);

    // Runs the check and appends its results, in the order the entries are listed. A
    // missing program folder (code 3) or settings file (code 2) ends the check at once.
    void check(const std::string &programFolder);

    const IntegrityResults &results() const { return results_; }

private:
    void checkEntry(const std::string &key, const std::string &value, const std::string &programFolder);

    std::string configPath_;
    IntegrityResults results_;
};
