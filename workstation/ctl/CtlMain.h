// The whole of one vorlenctl run: the command line, the agent's data folder, settings,
// program log and database, then the subcommand. The program's main() only calls it.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace Vorlen::Ctl {

// arguments: without the program name. Returns the exit code.
// The confirmation of a registration code is read from standard input.
int runCtl(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace Vorlen::Ctl
