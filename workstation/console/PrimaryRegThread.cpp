/*
 * Runs the primary registration as a worker. perform packs the device's serial number, both PIN
 * blocks, the name field and the current time into RegistrationParams, then hands them to
 * primaryRegistration through runManagerOperation. describe turns a failure into the registration
 * worker's text.
 */
#include "PrimaryRegThread.h"
#include "OperationLogTexts.h"

#include "ManagerRun.h"
#include "OperationTexts.h"

using namespace Vorlen::Core::AuthenticationServer;

PrimaryRegThread::PrimaryRegThread(QObject *parent, const Parameters &parameters,
                                   std::shared_ptr<AuthServerManager> manager, WorkerEnvironment environment)
    : BaseThread(parent, std::move(environment))
    , manager_(std::move(manager))
    , parameters_(parameters)
{
}

OperationFailure PrimaryRegThread::perform()
{
    RegistrationParams params;
    params.deviceId = parameters_.info.serialNumber;
    params.devicePin = parameters_.devicePin;
    params.serverPin = parameters_.serverPin;
    params.description = parameters_.deviceName;
    params.time = RegistrationTime::now();
    auto outcome = runManagerOperation<RegistrationOutput>(manager_, &AuthServerManager::primaryRegistration,
                                                           environment(), parameters_.info, params);
    // The output is kept only on success, so the accessors still return the default-constructed
    // output after a failure.
    if (outcome.ok())
        output_ = outcome.output;
    return outcome.failure;
}

QString PrimaryRegThread::describe(const OperationFailure &failure) const
{
    return workerErrorText(failure, parameters_.info.path, OperationLogTexts::kRegistrationFailureText);
}
