// The part of udev's rule language the packaged Vorlen rules use, applied to a device of
// the mocked tree the way udevd applies it to a real one: SUBSYSTEM, KERNEL, ACTION and
// ENV{} matches on the device, SUBSYSTEMS and ATTRS{} matches on one device of its parent
// chain, ENV{} assignment, TAG+=, GOTO and LABEL; patterns with '|' alternatives and
// shell globs. Anything else in a rule file is refused, so a rule this cannot judge is
// never silently taken as matching.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

struct udev_device;

namespace VorlenTest {

class UdevRuleSet {
public:
    struct Outcome {
        std::map<std::string, std::string> env; // properties afterwards
        std::set<std::string> tags;
    };

    // Appends the rules of a file; false (see error()) when it cannot be read or holds
    // something outside the supported part of the language.
    bool load(const std::string &file);
    std::string error() const { return error_; }

    Outcome apply(udev_device *device, const std::string &action) const;

private:
    struct Key {
        std::string name;  // SUBSYSTEM, ATTRS, ENV, ...
        std::string attr;  // the name in braces
        std::string op;    // == != = +=
        std::string value;
    };
    using Rule = std::vector<Key>;

    std::vector<Rule> rules_;
    std::string error_;
};

} // namespace VorlenTest
