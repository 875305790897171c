#include "ResetSMThread.h"

ResetSMThread::ResetSMThread(QObject *parent, std::shared_ptr<Manager> manager, const Parameters &parameters,
                             WorkerEnvironment environment)
    : CodeProofThread(parent, std::move(manager), parameters, std::move(environment), &Manager::resetRegistration,
                      QStringLiteral("Не удалось выполнить аннулирование регистрации Ворлена"))
{
}
