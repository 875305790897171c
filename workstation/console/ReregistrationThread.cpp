#include "ReregistrationThread.h"

#include "GostWipe.h"
#include "WorkerErrors.h"

#include <stdexcept>

using namespace Vorlen::Core::AuthenticationServer;

ReregistrationThread::Parameters::~Parameters()
{
    gostWipe(serverPin.data(), serverPin.size());
    gostWipe(registrationCode.data(), registrationCode.size());
}

ReregistrationThread::ReregistrationThread(QObject *parent, std::shared_ptr<AuthServerManager> manager,
                                           const Parameters &parameters)
    : BaseThread(parent)
    , manager_(std::move(manager))
    , parameters_(parameters)
{
}

ReregistrationThread::~ReregistrationThread()
{
    wait();
}

void ReregistrationThread::run()
{
    errorText_ = runWorkerOperation(
        [this] {
            if (!manager_)
                throw std::logic_error("No authentication server manager");
            ReregistrationParams params;
            params.devicePath = parameters_.info.path;
            params.deviceId = parameters_.info.serialNumber;
            params.serverPin = parameters_.serverPin;
            params.registrationCode = parameters_.registrationCode;
            params.time = RegistrationTime::now();
            manager_->reregistration(params);
        },
        parameters_.info.path, QString::fromUtf8("Не удалось выполнить регистрацию Ворлена"));
}
