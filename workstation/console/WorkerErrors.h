// The error handling shared by the BaseThread workers.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <string>

// The pause before and after every worker run.
inline constexpr std::chrono::milliseconds kWorkerPause{500};

// Sleeps, runs `operation`, sleeps again, whatever happens. An Error thrown by the run is
// logged by its code (the device path of the run for codes 6 and 9) and gives
// `failureText`; any other std::exception gives its message (UTF-8); nothing escapes.
// Returns the error text, empty on success.
QString runWorkerOperation(const std::function<void()> &operation, const std::string &devicePath,
                           const QString &failureText);
