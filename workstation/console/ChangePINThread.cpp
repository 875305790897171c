#include "ChangePINThread.h"

#include "GostWipe.h"
#include "WorkerErrors.h"

#include <stdexcept>

using namespace Vorlen::Core::AuthenticationServer;

ChangePINThread::Parameters::~Parameters()
{
    gostWipe(newPin.data(), newPin.size());
    gostWipe(serverPin.data(), serverPin.size());
    gostWipe(x.data(), x.size());
}

ChangePINThread::ChangePINThread(QObject *parent, std::shared_ptr<AuthServerManager> manager,
                                 const Parameters &parameters)
    : BaseThread(parent)
    , manager_(std::move(manager))
    , parameters_(parameters)
{
}

ChangePINThread::~ChangePINThread()
{
    wait();
    gostWipe(pinBlock_.data(), pinBlock_.size());
}

void ChangePINThread::run()
{
    errorText_ = runWorkerOperation(
        [this] {
            if (!manager_)
                throw std::logic_error("No authentication server manager");
            PinChangeParams params;
            params.devicePath = parameters_.info.path;
            params.deviceId = parameters_.info.serialNumber;
            params.newPin = parameters_.newPin;
            params.serverPin = parameters_.serverPin;
            params.x = parameters_.x;
            params.time = RegistrationTime::now();
            manager_->changePin(params);
            pinBlock_ = params.newPin;
        },
        parameters_.info.path, QString::fromUtf8("Не удалось выполнить смену PIN-кода"));
}
