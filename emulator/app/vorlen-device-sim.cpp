// vorlen-device-sim: serves one emulated Vorlen device until SIGTERM or SIGINT.
#include "SimOptions.h"
#include "SimServer.h"

#include "ProgramVersion.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    // The signals that end the device are taken through a signalfd: block them first.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) {
        std::perror("vorlen-device-sim: sigprocmask");
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const Vorlen::Emulator::SimOptionsResult parsed = Vorlen::Emulator::parseSimOptions(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "vorlen-device-sim: %s\n\n%s", parsed.error.c_str(), Vorlen::Emulator::simUsage().c_str());
        return 2;
    }
    if (parsed.options->help) {
        std::fputs(Vorlen::Emulator::simUsage().c_str(), stdout);
        return 0;
    }
    if (parsed.options->version) {
        std::fputs(Vorlen::Util::programVersionText("vorlen-device-sim").c_str(), stdout);
        return 0;
    }
    Vorlen::Emulator::SimServer server(*parsed.options);
    return server.run();
}
