// Outcome of the integrity check for one listed file (or for the whole check).
#pragma once

#include <QList>
#include <QString>

#include <string>

enum IntegrityCode : int {
    IntegrityMatch = 0,         // checksum equal to the reference
    IntegrityMismatch = 1,      // checksum differs from the reference
    IntegrityNotFound = 2,      // listed file, or the settings file itself, not found
    IntegrityFolderNotFound = 3, // program folder not found
    IntegrityUnreadable = 4,    // file found, checksum cannot be computed
};

struct IntegrityResult {
    std::string name; // the key as written in the list, or the folder or file path
    int code = IntegrityMatch;

    bool operator==(const IntegrityResult &other) const = default;
};

using IntegrityResults = QList<IntegrityResult>;

// The warning written to the program log for a result; empty for a match or an unknown code.
QString integrityLogText(const IntegrityResult &result);
