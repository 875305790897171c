// The command line of vorlenctl: one subcommand, its device argument and its options.
// Secrets are never options: they come from the terminal or from --secret-fd.
#pragma once

#include <QString>
#include <QStringList>

namespace Vorlen::Ctl {

// The documented exit codes.
enum ExitCode : int {
    ExitSuccess = 0,
    ExitFailed = 1,       // the operation failed: wrong PIN or code, refused by the device
    ExitUsage = 2,
    ExitNoDevice = 3,
    ExitBusy = 4,         // another program (the agent) holds the device
    ExitDatabase = 5,
    ExitDeviceIo = 6,
};

// How a registration or PIN change sets the device's new PIN.
enum class PinChoice { Ask, Generate, None };

struct Options {
    QString command;        // "list", "info", "open", ... ; empty with --help alone
    QString device;         // serial number or interface path
    QString name;           // register --name
    PinChoice pin = PinChoice::Ask;
    bool json = false;
    bool help = false;
    bool noConfirm = false; // register: take the code as recorded
    bool follow = false;    // log
    int secretFd = -1;      // -1: the terminal
    QString level;          // log --level
    QString since;          // log --since
};

struct ParsedCommandLine {
    Options options;
    QString error; // empty when the command line is usable
};

// The subcommands, in the order the help lists them.
QStringList commandNames();

// Parses the arguments after the program name.
ParsedCommandLine parseCommandLine(const QStringList &arguments);

// The help of one subcommand, or of the program when command is empty.
QString helpText(const QString &command);

} // namespace Vorlen::Ctl
