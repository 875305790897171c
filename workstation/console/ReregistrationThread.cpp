/*
 * Sets up a CodeProofThread for re-registration: the base gets Manager::reregistration as its
 * operation and kRegistrationFailureText as its failure text.
 */
#include "ReregistrationThread.h"
#include "OperationLogTexts.h"

ReregistrationThread::ReregistrationThread(QObject *parent, std::shared_ptr<Manager> manager,
                                           const Parameters &parameters, WorkerEnvironment environment)
    : CodeProofThread(parent, std::move(manager), parameters, std::move(environment), &Manager::reregistration,
                      OperationLogTexts::kRegistrationFailureText)
{
}
