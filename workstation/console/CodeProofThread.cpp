/*
 * Runs one registration-code operation of the manager on a worker thread. perform fills CodeParams
 * from the stored device record, server PIN and code, stamps the current time, and calls the
 * member function the subclass passed in. Only the failure is returned, since the operation has no
 * output. describe uses the subclass's failure text.
 */
#include "CodeProofThread.h"

#include "ManagerRun.h"
#include "OperationTexts.h"

using namespace Vorlen::Core::AuthenticationServer;

CodeProofThread::CodeProofThread(QObject *parent, std::shared_ptr<Manager> manager, const Parameters &parameters,
                                 WorkerEnvironment environment, Operation operation, QString failureText)
    : BaseThread(parent, std::move(environment))
    , manager_(std::move(manager))
    , parameters_(parameters)
    , operation_(operation)
    , failureText_(std::move(failureText))
{
}

OperationFailure CodeProofThread::perform()
{
    CodeParams params;
    params.deviceId = parameters_.info.serialNumber;
    params.serverPin = parameters_.serverPin;
    params.registrationCode = parameters_.registrationCode;
    params.time = RegistrationTime::now();
    return runManagerOperation<NoOutput>(manager_, operation_, environment(), parameters_.info, params).failure;
}

QString CodeProofThread::describe(const OperationFailure &failure) const
{
    return workerErrorText(failure, parameters_.info.path, failureText_);
}
