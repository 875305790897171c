/*
 * Runs one PIN change or unlock on a worker thread. perform copies the stored Parameters into the
 * manager's PinChangeParams and stamps them with the current registration time. It then runs
 * AuthServerManager::changePin through runManagerOperation with the worker's environment and the
 * device record. describe turns a failure into the worker's error text for the device's path.
 */
#include "ChangePINThread.h"
#include "OperationLogTexts.h"

#include "ManagerRun.h"
#include "OperationTexts.h"

using namespace Vorlen::Core::AuthenticationServer;

ChangePINThread::ChangePINThread(QObject *parent, std::shared_ptr<AuthServerManager> manager,
                                 const Parameters &parameters, WorkerEnvironment environment)
    : BaseThread(parent, std::move(environment))
    , manager_(std::move(manager))
    , parameters_(parameters)
{
}

OperationFailure ChangePINThread::perform()
{
    PinChangeParams params;
    params.deviceId = parameters_.info.serialNumber;
    params.newPin = parameters_.newPin;
    params.serverPin = parameters_.serverPin;
    params.x = parameters_.x;
    params.time = RegistrationTime::now();
    auto outcome = runManagerOperation<PinBlock>(manager_, &AuthServerManager::changePin, environment(),
                                                 parameters_.info, params);
    // pinBlock_ is only written on success, so after a failure pinBlock() still returns whatever
    // it held before.
    if (outcome.ok())
        pinBlock_ = outcome.output;
    return outcome.failure;
}

QString ChangePINThread::describe(const OperationFailure &failure) const
{
    return workerErrorText(failure, parameters_.info.path, OperationLogTexts::kPinChangeFailureText);
}
