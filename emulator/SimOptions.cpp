/*
 * Turns the simulator's command-line arguments into a SimOptions value, or into an error text that
 * names the first argument that could not be taken, and supplies the matching usage text.
 * Arguments are read left to right. Each option's value comes either inline after "=" or from the
 * next argument, and is checked before it is stored. Device settings go into the DeviceSetup
 * passed on to the model. A fault mode goes either to the transport or to the model, so one of
 * each kind can be set together.
 */
#include "SimOptions.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace Vorlen::Emulator {

namespace {

// Rejects signs, spaces and empty text before strtoull sees them, so "-1" cannot wrap to a huge
// value. More than 20 digits is refused outright, and a 20-digit overflow is caught through
// ERANGE. On an over-limit number, value is still written but false is returned.
bool parseUnsigned(const std::string &text, unsigned long long max, unsigned long long &value)
{
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // strtoull sets errno only on failure, so it has to be cleared first or an earlier error would
    // leak in.
    errno = 0;
    char *end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    // The caller's own limit is applied here; for example, "4294967296" for --serial parses but
    // exceeds the uint32 maximum and fails.
    return errno == 0 && end && *end == '\0' && value <= max;
}

// A PIN is what the PIN block can carry: 1 to 16 printable ASCII characters.
bool validPin(const std::string &pin)
{
    // The range 0x21 to 0x7E leaves out space and control characters, and the unsigned char loop
    // turns away every UTF-8 byte of 0x80 and above.
    if (pin.empty() || pin.size() > 16)
        return false;
    for (unsigned char c : pin)
        if (c < 0x21 || c > 0x7E)
            return false;
    return true;
}

} // namespace

std::string simUsage()
{
    return "Usage: vorlen-device-sim [options]\n"
           "Serves one emulated Vorlen device as a socket in the device folder until SIGTERM\n"
           "or SIGINT, which pull the device out (the socket disappears).\n"
           "\n"
           "  --dir DIR          device folder (default $VORLEN_DEVICE_DIR, else /run/vorlen/devices)\n"
           "  --serial N         serial number, 0 to 4294967295 (default 1)\n"
           "  --type 1|2         device type, part of the interface path (default 1)\n"
           "  --name TEXT        device name, UTF-8, at most 64 bytes (default: no name)\n"
           "  --pin PIN          PIN of 1 to 16 printable ASCII characters (default: no PIN)\n"
           "  --unconfigured     start unconfigured (mode and profile 0xFF until request 33)\n"
           "  --max-tries N      wrong PINs before the device blocks, 1 to 255 (default 3)\n"
           "  --state-file FILE  keep the device's state in FILE across restarts; a new file\n"
           "                     starts a new, unregistered device\n"
           "  --fault MODE       robustness tests: silent (never answers), wrong-id (answers\n"
           "                     carry a wrong frame id), wrong-length (answers announce\n"
           "                     one byte more than they carry), short-length (one byte\n"
           "                     less), hangup (closes in the middle of an answer),\n"
           "                     lost-entry (the first server-entry request is not answered:\n"
           "                     the connection closes; later requests are answered),\n"
           "                     bad-mac (protocol answers carry a corrupted MAC),\n"
           "                     huge-server-count (the record announces an absurd number\n"
           "                     of authentication servers)\n"
           "  --verbose          log every frame received and sent to stderr\n"
           "  --help             show this text and exit\n"
           "  --version          show the version and exit\n"
           "\n"
           "Exit status: 0 after SIGTERM or SIGINT, 1 when the device cannot be served,\n"
           "2 on bad options.\n";
}

SimOptionsResult parseSimOptions(const std::vector<std::string> &arguments)
{
    SimOptions options;
    // Any failure returns at once with no options, so nothing parsed before it is kept.
    auto fail = [](std::string text) { return SimOptionsResult{std::nullopt, std::move(text)}; };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        std::optional<std::string> inlineValue;
        // Only the first "=" splits, so "--name=a=b" gives the name "a=b". Arguments not starting
        // with "--" are never split.
        if (const auto eq = option.find('='); option.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = option.substr(eq + 1);
            option = option.substr(0, eq);
        }
        // A switch written with a value, such as "--help=x", fails this test and falls through to
        // the unknown-option error with the whole argument.
        auto flag = [&]() { return !inlineValue.has_value(); };
        std::string value;
        // The next argument is taken as the value even when it looks like an option, so "--name
        // --verbose" names the device "--verbose". A missing last value makes the option fail.
        auto takeValue = [&]() -> bool {
            if (inlineValue) {
                value = *inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return true;
        };
        unsigned long long number = 0;

        if (option == "--help" && flag()) {
            options.help = true;
        } else if (option == "--version" && flag()) {
            options.version = true;
        } else if (option == "--verbose" && flag()) {
            options.verbose = true;
        } else if (option == "--unconfigured" && flag()) {
            options.setup.unconfigured = true;
        } else if (option == "--dir") {
            if (!takeValue() || value.empty())
                return fail("--dir needs a folder");
            options.directory = value;
        } else if (option == "--serial") {
            if (!takeValue() || !parseUnsigned(value, std::numeric_limits<std::uint32_t>::max(), number))
                return fail("--serial needs a number from 0 to 4294967295");
            options.setup.serial = static_cast<std::uint32_t>(number);
        } else if (option == "--type") {
            if (!takeValue() || (value != "1" && value != "2"))
                return fail("--type needs 1 or 2");
            options.setup.type = value == "1" ? 1 : 2;
        } else if (option == "--name") {
            // The 64 limit counts bytes, not characters, matching the name field. An empty value
            // is accepted and means no name.
            if (!takeValue() || value.size() > 64)
                return fail("--name needs a text of at most 64 bytes");
            options.setup.name = value;
        } else if (option == "--pin") {
            if (!takeValue() || !validPin(value))
                return fail("--pin needs 1 to 16 printable ASCII characters");
            options.setup.pin = value;
        } else if (option == "--max-tries") {
            // The value 0 passes parseUnsigned and is refused here, since a device must allow at
            // least one try.
            if (!takeValue() || !parseUnsigned(value, 255, number) || number == 0)
                return fail("--max-tries needs a number from 1 to 255");
            options.setup.maxTries = static_cast<int>(number);
        } else if (option == "--state-file") {
            if (!takeValue() || value.empty())
                return fail("--state-file needs a file name");
            options.stateFile = value;
        } else if (option == "--fault") {
            if (!takeValue())
                return fail("--fault needs a mode");
            // A later --fault of the same kind replaces an earlier one without complaint.
            if (value == "silent")
                options.transportFault = TransportFault::Silent;
            else if (value == "wrong-id")
                options.transportFault = TransportFault::WrongId;
            else if (value == "wrong-length")
                options.transportFault = TransportFault::WrongLength;
            else if (value == "short-length")
                options.transportFault = TransportFault::ShortLength;
            else if (value == "hangup")
                options.transportFault = TransportFault::Hangup;
            else if (value == "lost-entry")
                options.transportFault = TransportFault::LostEntry;
            else if (value == "bad-mac")
                options.modelFault = ModelFault::BadMac;
            else if (value == "huge-server-count")
                options.modelFault = ModelFault::HugeServerCount;
            else
                return fail("unknown --fault mode: " + value);
        } else {
            // The argument is quoted as given, including any "=value" part.
            return fail("unknown option: " + arguments[i]);
        }
    }
    // --help and --version do not stop parsing early, so a bad option after them still makes the
    // whole call fail.
    return SimOptionsResult{options, {}};
}

} // namespace Vorlen::Emulator
