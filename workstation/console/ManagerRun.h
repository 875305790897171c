// Runs one operation of the server manager on the device of a worker's record: opens the
// channel through the worker's environment, fails with a clear error when the worker was
// given no manager.
#pragma once

#include "AuthServerManager.h"
#include "OperationRun.h"
#include "VorlenDeviceList.h"
#include "WorkerEnvironment.h"

#include <memory>

template <typename Output, typename Operation, typename Params>
Vorlen::Core::AuthenticationServer::Outcome<Output>
runManagerOperation(const std::shared_ptr<Vorlen::Core::AuthenticationServer::AuthServerManager> &manager,
                    Operation operation, const WorkerEnvironment &environment, const VorlenDeviceList::Info &info,
                    const Params &params)
{
    using namespace Vorlen::Core::AuthenticationServer;
    if (!manager) {
        Outcome<Output> outcome;
        outcome.failure = {ErrorCode::Unexpected, "No authentication server manager"};
        return outcome;
    }
    return runOnDevice<Output>(environment.openChannel, info.path, [&](DeviceChannel &channel) {
        return ((*manager).*operation)(channel, params);
    });
}
