// Command line of vorlen-device-sim.
#pragma once

#include "DeviceModel.h"

#include <optional>
#include <string>
#include <vector>

namespace Vorlen::Emulator {

// Transport-level faults the server plays itself; the model plays BadMac and
// HugeServerCount.
enum class TransportFault {
    None,
    Silent,      // reads every request, never answers
    WrongId,     // answers with a different frame id
    WrongLength, // answers announce one byte more than they carry
    ShortLength, // answers announce one byte less than they carry
    Hangup,      // closes the connection in the middle of the answer
    LostEntry,   // closes the connection instead of answering the first server-entry
                 // request (a flaky read); every later request is answered
};

struct SimOptions {
    std::string directory;          // device folder; empty = the default device folder
    DeviceSetup setup;
    std::string stateFile;          // empty = state kept in memory only
    TransportFault transportFault = TransportFault::None;
    ModelFault modelFault = ModelFault::None;
    bool verbose = false;
    bool help = false;
    bool version = false;
};

struct SimOptionsResult {
    std::optional<SimOptions> options; // unset when the command line is bad
    std::string error;                 // why it is bad
};

SimOptionsResult parseSimOptions(const std::vector<std::string> &arguments); // without argv[0]

// The text of --help.
std::string simUsage();

} // namespace Vorlen::Emulator
