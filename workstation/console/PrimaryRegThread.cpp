#include "PrimaryRegThread.h"

#include "GostWipe.h"
#include "WorkerErrors.h"

#include <stdexcept>

using namespace Vorlen::Core::AuthenticationServer;

PrimaryRegThread::Parameters::~Parameters()
{
    gostWipe(devicePin.data(), devicePin.size());
    gostWipe(serverPin.data(), serverPin.size());
}

PrimaryRegThread::PrimaryRegThread(QObject *parent, const Parameters &parameters,
                                   std::shared_ptr<AuthServerManager> manager)
    : BaseThread(parent)
    , manager_(std::move(manager))
    , parameters_(parameters)
{
}

PrimaryRegThread::~PrimaryRegThread()
{
    wait();
    gostWipe(registrationCode_.data(), registrationCode_.size());
    gostWipe(pinBlock_.data(), pinBlock_.size());
}

void PrimaryRegThread::run()
{
    errorText_ = runWorkerOperation(
        [this] {
            if (!manager_)
                throw std::logic_error("No authentication server manager");
            RegistrationParams params;
            params.devicePath = parameters_.info.path;
            params.deviceId = parameters_.info.serialNumber;
            params.devicePin = parameters_.devicePin;
            params.serverPin = parameters_.serverPin;
            params.description = parameters_.deviceName;
            params.time = RegistrationTime::now();
            manager_->primaryRegistration(params);
            registrationCode_ = params.registrationCode;
            pinBlock_ = params.devicePin;
        },
        parameters_.info.path, QString::fromUtf8("Не удалось выполнить регистрацию Ворлена"));
}
