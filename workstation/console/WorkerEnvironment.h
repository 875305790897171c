// What a protocol worker needs besides its parameters: how to open a device's channel and
// how long to pause around a run. The program uses the real devices with the 5 s report
// deadline and 500 ms pauses; tests hand in an in-process device and short pauses.
#pragma once

#include "DeviceChannel.h"

#include <chrono>

struct WorkerEnvironment {
    Vorlen::Core::AuthenticationServer::ChannelOpener openChannel;
    std::chrono::milliseconds pause{500};

    static WorkerEnvironment standard();
};
