// Runs the privileged helper of the USB storage filter through pkexec, which asks for an
// administrator's password under the helper's polkit action. The agent waits for the
// answer: the switch reports the value read back afterwards.
#pragma once

#include <QString>

enum class UsbFilterWrite {
    Done,     // the helper ran and finished
    Refused,  // the authentication was refused or cancelled: nothing was changed
    Failed,   // pkexec or the helper could not run, or the helper reported a failure
};

class UsbFilterHelperRun {
public:
    // The installed helper's path (what the polkit action names).
    static QString helperPath();
    // The udev rule that applies the filter to new devices is installed (and not masked).
    static bool ruleInstalled();

    // Runs "pkexec <helper> on|off", found on PATH, waiting at most timeoutMs for the user
    // to answer the authentication and the helper to finish.
    static UsbFilterWrite run(bool on, int timeoutMs = 300000);
};
