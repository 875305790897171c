// The agent's command line, read before the GUI application object exists so that --help
// and --version answer without a display and without touching the data folder.
#pragma once

#include <string>
#include <vector>

namespace Vorlen::Console {

struct AgentCommandLine {
    enum class Action { Run, Help, Version, Bad };
    Action action = Action::Run;
    bool autostart = false; // --autostart: started by the session at login
    std::string error;      // for Bad: what is wrong
};

// The agent's own options are --help (-h), --version (-V) and --autostart, which the login's
// autostart entry gives: a user who may not use the data folder is then told on stderr only,
// without a box at every login of a user the agent is not meant for. The toolkit's
// standard options (-platform NAME, -display NAME, -style NAME, -reverse...) are left to
// the GUI application object; anything else is a bad command line.
AgentCommandLine parseAgentCommandLine(const std::vector<std::string> &arguments); // without argv[0]

// The text of --help.
std::string agentUsage();

} // namespace Vorlen::Console
