// Small helpers shared by the test binaries.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <string>

namespace VorlenTest {

// Folder of the built programs (vorlen-device-sim, vorlen-agent, ...).
QString binDir();
// Root of the source tree (qml/base, test data).
QString sourceDir();

// Waits, processing Qt events, until pred() holds or the timeout passes; returns pred().
bool waitFor(const std::function<bool()> &pred, std::chrono::milliseconds timeout);

// Number of open descriptors of this process (entries of /proc/self/fd).
int openDescriptorCount();

// Whole content of a file, empty when it cannot be read.
std::string readWholeFile(const QString &path);

} // namespace VorlenTest
