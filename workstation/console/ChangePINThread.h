// Worker that sets a new PIN on a device: a PIN change (authenticated by the current PIN)
// or an unlock (authenticated by the registration code); only the value of x differs.
#pragma once

#include "AuthServerManager.h"
#include "BaseThread.h"
#include "VorlenDeviceList.h"

#include <memory>

class ChangePINThread : public BaseThread {
    Q_OBJECT
public:
    using PinBlock = Vorlen::Core::AuthenticationServer::PinBlock;

    struct Parameters {
        VorlenDeviceList::Info info;
        PinBlock newPin;    // sixteen 0xFF bytes: generate six digits
        PinBlock serverPin;
        PinBlock x;         // current PIN, or registration code to unlock
    };

    ChangePINThread(QObject *parent, std::shared_ptr<Vorlen::Core::AuthenticationServer::AuthServerManager> manager,
                    const Parameters &parameters, WorkerEnvironment environment = WorkerEnvironment::standard());

    // The PIN block in force after a successful run (all zero after a failure).
    PinBlock pinBlock() const { return pinBlock_; }

protected:
    Vorlen::Core::AuthenticationServer::OperationFailure perform() override;
    QString describe(const Vorlen::Core::AuthenticationServer::OperationFailure &failure) const override;

private:
    std::shared_ptr<Vorlen::Core::AuthenticationServer::AuthServerManager> manager_;
    Parameters parameters_;
    PinBlock pinBlock_;
};
