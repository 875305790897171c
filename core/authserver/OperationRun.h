// Runs one device operation and turns whatever ends it into a typed outcome: the operations
// throw OperationError inside, and nothing but an Outcome leaves them.
#pragma once

#include "DeviceChannel.h"
#include "OperationError.h"

#include <exception>
#include <string>
#include <memory>
#include <type_traits>
#include <utility>

namespace Vorlen::Core::AuthenticationServer {

template <typename Output, typename Run>
Outcome<Output> captureOutcome(Run &&run)
{
    Outcome<Output> outcome;
    try {
        if constexpr (std::is_same_v<Output, NoOutput>)
            run();
        else
            outcome.output = run();
    } catch (const OperationError &error) {
        outcome.failure = {error.code(), error.detail()};
    } catch (const std::exception &error) {
        outcome.failure = {ErrorCode::Unexpected, error.what()};
    } catch (...) {
        outcome.failure = {ErrorCode::Unexpected, std::string()};
    }
    return outcome;
}

// Opens the device at `path` through `open` and runs `run(channel)`, which returns the
// outcome; an empty path fails with NoDevice, a device that another program holds with
// DeviceBusy, any other device that cannot be opened with DeviceOpen. The channel closes
// before the outcome is returned.
template <typename Output, typename Run>
Outcome<Output> runOnDevice(const ChannelOpener &open, const std::string &path, Run &&run)
{
    Outcome<Output> outcome;
    if (path.empty()) {
        outcome.failure = {ErrorCode::NoDevice, std::string()};
        return outcome;
    }
    bool busy = false;
    std::unique_ptr<DeviceChannel> channel = open ? open(path, busy) : nullptr;
    if (!channel) {
        outcome.failure = {busy ? ErrorCode::DeviceBusy : ErrorCode::DeviceOpen, path};
        return outcome;
    }
    return run(*channel);
}

} // namespace Vorlen::Core::AuthenticationServer
