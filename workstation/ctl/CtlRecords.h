// The subcommands that need no device: the integrity check of the installed files and the
// program log's records.
#pragma once

#include "CtlOptions.h"
#include "CtlOutput.h"

#include <QString>

class SettingsControl;

namespace Vorlen::Ctl {

// Runs the same integrity check as the agent's tray command (same log records), and lists
// one result per file.
ExitCode runIntegrity(const SettingsControl &settings, const QString &programFolder, CtlOutput &output);

// Prints the log's records at or above --level and from --since on; --follow keeps printing
// new records until interrupted.
ExitCode runLog(const Options &options, const QString &logPath, CtlOutput &output);

} // namespace Vorlen::Ctl
