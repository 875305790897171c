// Checks the files listed in the "[hash]" section of the settings file against their
// reference checksums.
#pragma once

#include "IntegrityResult.h"

#include <functional>
#include <string>
#include <vector>

// Section lines are "key=checksum": the key is a path appended to the program folder
// ("/bin/agent") or one starting with "%DRIVER%"; the checksum is fileDigestText's text.
// Only reads: neither the settings file nor a listed file is ever written.
//
// The listed files are digested by a pool of threads (one per core unless told otherwise),
// each hashing several files at once (digestFiles); the results do not depend on the
// thread count or on which file finishes first.
class IntegrityChecker {
public:
    // threads: digesting threads; 0 for one per core.
    explicit IntegrityChecker(const std::string &configPath, unsigned threads = 0);

    // Runs the check and appends its results, in the order the entries are listed. A
    // missing program folder (code 3) or settings file (code 2) ends the check at once.
    // `cancelled` (may be empty) is polled while files are digested; once it returns true
    // the check ends early and its results cover only the entries listed before the first
    // one whose digest was not finished.
    void check(const std::string &programFolder, const std::function<bool()> &cancelled = {});

    const IntegrityResults &results() const { return results_; }

private:
    struct Entry;

    static Entry classify(const std::string &key, const std::string &value, const std::string &programFolder);
    void digestAll(std::vector<Entry> &entries, const std::function<bool()> &cancelled) const;

    std::string configPath_;
    unsigned threads_;
    IntegrityResults results_;
};
