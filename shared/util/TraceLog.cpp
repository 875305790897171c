#include "TraceLog.h"

// QtInfoMsg: debug messages are off unless a logging rule turns them on.
Q_LOGGING_CATEGORY(lcVorlenGui, "vorlen.gui", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVorlenAgent, "vorlen.agent", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVorlenCommands, "vorlen.commands", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVorlenProtection, "vorlen.protection", QtInfoMsg)

namespace Vorlen::Util {

void enableTrace()
{
    QLoggingCategory::setFilterRules(QStringLiteral("vorlen.*.debug=true"));
}

} // namespace Vorlen::Util
