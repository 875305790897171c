// The tray menu's switch of the USB storage filter: whether the entry exists, its caption,
// and what a click does. The filter's state lives in the settings object; it comes in as
// callbacks so the switch can be used with any holder of that state.
#pragma once

#include "UsbFilterHelperRun.h"

#include <QString>

#include <functional>

struct UsbFilterOps {
    std::function<bool()> installed;      // the filter's registry key exists
    std::function<bool()> enabled;        // the filter is on (repairs a missing value to off)
    std::function<UsbFilterWrite(bool on)> setEnabled;
    // The value takes effect: the rule that applies it to new devices is installed. Left
    // empty, the value alone counts.
    std::function<bool()> enforced;
};

class UsbFilterSwitch {
public:
    explicit UsbFilterSwitch(UsbFilterOps ops);

    // Caption of the menu entry for the current state, or an empty string when the menu
    // gets no entry (the user is not an administrator, or the filter is not installed).
    QString menuCaption() const;

    struct Outcome {
        QString caption; // the entry's caption for the state after the switch
        QString message; // the information box text: the state read back after the write
    };
    // Switches the filter to the opposite of its current state.
    Outcome click() const;

    static QString captionFor(bool filterOn);
    // The state as it is in force: "on" only when the value is on and it is enforced.
    static QString messageFor(bool filterOn, bool enforced = true);
    // The line put before the state when the switch did not happen.
    static QString writeProblem(UsbFilterWrite write);

private:
    UsbFilterOps ops_;
};
