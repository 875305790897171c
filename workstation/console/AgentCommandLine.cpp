/*
 * Parses the agent's arguments (without argv[0]) into an action, the autostart flag and an error
 * text. The toolkit's own options are accepted and skipped, so they reach the GUI application
 * unchanged. agentUsage supplies the --help text.
 */
#include "AgentCommandLine.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Vorlen::Console {

namespace {

// Options the GUI application object reads itself (QGuiApplication, QApplication, X11).
constexpr std::array<std::string_view, 12> kToolkitOptionsWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "display", "geometry", "style", "stylesheet", "session"};
// Flags take no value: given with "=value" they fall through to "unknown option".
constexpr std::array<std::string_view, 5> kToolkitFlags = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N> &names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

AgentCommandLine parseAgentCommandLine(const std::vector<std::string> &arguments)
{
    AgentCommandLine result;
    // Sets Bad and the message, then returns a copy of result for the caller to return at once.
    auto bad = [&](std::string text) {
        result.action = AgentCommandLine::Action::Bad;
        result.error = std::move(text);
        return result;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // The first deciding argument wins: "--help -x" gives Help, while "-x --help" gives Bad.
        if (argument == "--help" || argument == "-h") {
            result.action = AgentCommandLine::Action::Help;
            return result;
        }
        if (argument == "--version" || argument == "-V") {
            result.action = AgentCommandLine::Action::Version;
            return result;
        }
        if (argument == "--autostart") {
            result.autostart = true;
            continue;
        }
        // The toolkit takes its options with one dash or two, the value separate or after "=".
        std::string_view name(argument);
        // A bare "-" or any argument not starting with a dash is refused.
        if (name.size() < 2 || name[0] != '-')
            return bad("unexpected argument '" + argument + "'");
        // One or two dashes are stripped: "--style=fusion" becomes "style=fusion" and "-style"
        // becomes "style"; "---x" leaves "-x", which is unknown.
        name.remove_prefix(name.substr(0, 2) == "--" ? 2 : 1);
        const auto eq = name.find('=');
        const bool inlineValue = eq != std::string_view::npos;
        // With no "=", substr(0, npos) keeps the whole name.
        name = name.substr(0, eq);
        if (contains(kToolkitFlags, name) && !inlineValue)
            continue;
        // qmljsdebugger is accepted only in its "=value" form.
        if (name == "qmljsdebugger" && inlineValue)
            continue;
        if (contains(kToolkitOptionsWithValue, name)) {
            // A separate value consumes the next argument whatever it is, so "-style --help" takes
            // "--help" as the value; a value missing at the end is an error.
            if (!inlineValue && ++i >= arguments.size())
                return bad("option '" + argument + "' needs a value");
            continue;
        }
        return bad("unknown option '" + argument + "'");
    }
    return result;
}

std::string agentUsage()
{
    return "Usage: vorlen-agent [--help] [--version] [--autostart] [toolkit options]\n"
           "\n"
           "The workstation agent for Vorlen secure USB devices: a tray program that runs once\n"
           "per user session, normally started at login by the desktop.\n"
           "\n"
           "  -h, --help      show this text and exit\n"
           "  -V, --version   show the version and exit\n"
           "  --autostart     started at login: a user without access to the data folder\n"
           "                  is told so on stderr only, without a box\n"
           "\n"
           "Toolkit options such as -platform NAME, -display NAME or -style NAME are passed\n"
           "to Qt. The agent keeps its log, settings and registration database in\n"
           "/var/lib/Vorlen/Personal/; its user must be a member of the group owning that folder\n"
           "(vorlen on an installed system).\n"
           "\n"
           "Exit status: 0 after a normal end, 255 when the start is refused, 2 on a bad\n"
           "command line.\n";
}

} // namespace Vorlen::Console
