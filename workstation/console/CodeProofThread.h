// The workers whose run is proved by the device's registration code: re-registration
// (adding this computer) and the cancellation of a registration. They differ only in the
// manager's operation and the failure text.
#pragma once

#include "AuthServerManager.h"
#include "BaseThread.h"
#include "VorlenDeviceList.h"

#include <memory>

class CodeProofThread : public BaseThread {
    Q_OBJECT
public:
    using Manager = Vorlen::Core::AuthenticationServer::AuthServerManager;
    using Operation = Vorlen::Core::AuthenticationServer::Outcome<Vorlen::Core::AuthenticationServer::NoOutput> (
        Manager::*)(Vorlen::Core::AuthenticationServer::DeviceChannel &,
                    const Vorlen::Core::AuthenticationServer::CodeParams &);

    struct Parameters {
        VorlenDeviceList::Info info;
        Vorlen::Core::AuthenticationServer::PinBlock serverPin;
        Vorlen::Core::AuthenticationServer::PinBlock registrationCode; // as entered, PIN block form
    };

protected:
    CodeProofThread(QObject *parent, std::shared_ptr<Manager> manager, const Parameters &parameters,
                    WorkerEnvironment environment, Operation operation, QString failureText);

    Vorlen::Core::AuthenticationServer::OperationFailure perform() override;
    QString describe(const Vorlen::Core::AuthenticationServer::OperationFailure &failure) const override;

private:
    std::shared_ptr<Manager> manager_;
    Parameters parameters_;
    Operation operation_;
    QString failureText_;
};
