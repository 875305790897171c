/*
 * Sets up a CodeProofThread for cancelling a registration: the base gets
 * Manager::resetRegistration and kCancelFailureText as its failure text.
 */
#include "ResetSMThread.h"
#include "OperationLogTexts.h"

ResetSMThread::ResetSMThread(QObject *parent, std::shared_ptr<Manager> manager, const Parameters &parameters,
                             WorkerEnvironment environment)
    : CodeProofThread(parent, std::move(manager), parameters, std::move(environment), &Manager::resetRegistration,
                      OperationLogTexts::kCancelFailureText)
{
}
