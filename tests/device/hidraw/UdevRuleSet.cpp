/*
 * Parses udev rule files into rules of keys and runs them against one libudev device and an
 * action. Each load call appends its rules, so the order of load calls is the order the rules are
 * tried. apply starts from the device's own properties, then goes through the rules in order. For
 * each rule it checks the device's own keys, then looks for one device in the parent chain that
 * matches all the parent keys. For a rule that matches, it applies its ENV assignments, TAG
 * additions and GOTO. ENV values set by an earlier rule are seen by the ENV matches of later
 * rules.
 */
#include "UdevRuleSet.h"

#include <fnmatch.h>
#include <libudev.h>

#include <fstream>
#include <regex>

namespace VorlenTest {

namespace {

// Tries each '|' alternative with fnmatch and no flags. For example, "hidraw|usb" against "usb"
// fails on "hidraw", then moves past the bar and matches on "usb".
bool matchesPattern(const std::string &text, const std::string &pattern)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = pattern.find('|', start);
        const std::string one = pattern.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (fnmatch(one.c_str(), text.c_str(), 0) == 0)
            return true;
        if (bar == std::string::npos)
            return false;
        start = bar + 1;
    }
}

bool isParentKey(const std::string &name)
{
    return name == "SUBSYSTEMS" || name == "ATTRS";
}

// libudev returns null for a missing value; an empty string takes its place, so a missing
// attribute is matched as empty text.
std::string text(const char *value)
{
    return value ? value : "";
}

} // namespace

bool UdevRuleSet::load(const std::string &file)
{
    std::ifstream in(file);
    if (!in) {
        error_ = "cannot read " + file;
        return false;
    }
    // Each match takes one key from the start of the text: NAME, an optional {attr}, an operator
    // and a quoted value with no quotes inside, then a comma or the end. "==" is tried before "=",
    // so a match is not read as an assignment.
    static const std::regex keyPattern(R"re(^\s*([A-Z]+)(?:\{([^}]*)\})?\s*(==|!=|\+=|:=|=)\s*"([^"]*)"\s*(,|$))re");
    static const std::set<std::string> known{"SUBSYSTEM", "SUBSYSTEMS", "KERNEL", "ACTION", "ATTRS", "ENV", "TAG", "GOTO", "LABEL"};
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const auto first = line.find_first_not_of(" \t");
        // Blank lines and '#' lines make no rule; a line cannot continue onto the next one.
        if (first == std::string::npos || line[first] == '#')
            continue;
        Rule rule;
        std::string rest = line;
        std::smatch m;
        while (rest.find_first_not_of(" \t") != std::string::npos) {
            // An unknown key name, or text the pattern cannot read, fails the whole load with the
            // file and line number.
            if (!std::regex_search(rest, m, keyPattern) || !known.count(m[1])) {
                error_ = file + ":" + std::to_string(number) + ": not understood: " + rest;
                return false;
            }
            rule.push_back({m[1], m[2], m[3], m[4]});
            // The rest of the line after the comma is parsed next; a trailing comma leaves only
            // blanks, and that ends the loop.
            rest = m.suffix();
        }
        rules_.push_back(rule);
    }
    // Rules appended before a failing line stay in rules_.
    return true;
}

UdevRuleSet::Outcome UdevRuleSet::apply(udev_device *device, const std::string &action) const
{
    Outcome out;
    for (udev_list_entry *e = udev_device_get_properties_list_entry(device); e; e = udev_list_entry_get_next(e))
        out.env[text(udev_list_entry_get_name(e))] = text(udev_list_entry_get_value(e));

    // Does the key match on this device (the device itself, or one of the chain)?
    auto matches = [&](const Key &k, udev_device *d) {
        std::string value;
        if (k.name == "SUBSYSTEM" || k.name == "SUBSYSTEMS")
            value = text(udev_device_get_subsystem(d));
        else if (k.name == "KERNEL")
            value = text(udev_device_get_sysname(d));
        else if (k.name == "ACTION")
            value = action;
        else if (k.name == "ATTRS")
            value = text(udev_device_get_sysattr_value(d, k.attr.c_str()));
        else if (k.name == "ENV")
            value = out.env.count(k.attr) ? out.env.at(k.attr) : "";
        // Names with no value source (TAG, GOTO, LABEL) compare as empty text; "!=" inverts the
        // match.
        const bool hit = matchesPattern(value, k.value);
        return k.op == "==" ? hit : !hit;
    };

    std::string skipTo; // the label a GOTO jumps to
    for (const Rule &rule : rules_) {
        // While a GOTO is in force, only a rule made of exactly that LABEL ends the skip. The
        // LABEL rule itself is passed over, and a label that never appears skips every later rule.
        if (!skipTo.empty()) {
            if (rule.size() == 1 && rule[0].name == "LABEL" && rule[0].value == skipTo)
                skipTo.clear();
            continue;
        }
        bool ok = true;
        for (const Key &k : rule)
            if ((k.op == "==" || k.op == "!=") && !isParentKey(k.name) && !matches(k, device))
                ok = false;
        // All parent keys of a rule must match the same device of the chain.
        bool hasParentKeys = false;
        for (const Key &k : rule)
            hasParentKeys = hasParentKeys || isParentKey(k.name);
        if (ok && hasParentKeys) {
            bool found = false;
            // Starts with the device itself; the first device where every parent key matches
            // satisfies the rule.
            for (udev_device *d = device; d && !found; d = udev_device_get_parent(d)) {
                found = true;
                for (const Key &k : rule)
                    if (isParentKey(k.name) && !matches(k, d))
                        found = false;
            }
            ok = found;
        }
        if (!ok)
            continue;
        // ENV "=" and ":=" overwrite earlier values, and GOTO takes effect from the next rule.
        for (const Key &k : rule) {
            if (k.name == "ENV" && (k.op == "=" || k.op == ":="))
                out.env[k.attr] = k.value;
            else if (k.name == "TAG" && k.op == "+=")
                out.tags.insert(k.value);
            else if (k.name == "GOTO")
                skipTo = k.value;
        }
    }
    return out;
}

} // namespace VorlenTest
