// vorlenctl: the Vorlen device operations from the command line, beside the agent.
#include "CtlMain.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return Vorlen::Ctl::runCtl(arguments, out, err);
}
