// The developer trace: the qualified names of slots and steps as they run, for following
// what the agent does. Off by default; on for every part with
//     QT_LOGGING_RULES="vorlen.*.debug=true"
// or one part at a time ("vorlen.gui.debug=true"), and with the gui_debug setting, which
// also sends it to "log.txt". Written with qCDebug(category) << ...
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcVorlenGui)        // "vorlen.gui": the dialog library and its models
Q_DECLARE_LOGGING_CATEGORY(lcVorlenAgent)      // "vorlen.agent": main window, tray, device events
Q_DECLARE_LOGGING_CATEGORY(lcVorlenCommands)   // "vorlen.commands": commands and their workers
Q_DECLARE_LOGGING_CATEGORY(lcVorlenProtection) // "vorlen.protection": integrity control, USB filter

namespace Vorlen::Util {

// Turns every category above on (the environment's QT_LOGGING_RULES still decides last).
void enableTrace();

} // namespace Vorlen::Util
