// Worker of the primary registration of a device with this computer's server.
#pragma once

#include "AuthServerManager.h"
#include "BaseThread.h"
#include "VorlenDeviceList.h"

#include <array>
#include <cstdint>
#include <memory>

class PrimaryRegThread : public BaseThread {
    Q_OBJECT
public:
    using PinBlock = Vorlen::Core::AuthenticationServer::PinBlock;

    struct Parameters {
        VorlenDeviceList::Info info;
        // The chosen PIN as a PIN block, sixteen 0xFF bytes to have one generated, sixteen
        // zero bytes for a device without PIN.
        PinBlock devicePin;
        PinBlock serverPin;
        std::array<std::uint8_t, 64> deviceName{}; // UTF-8, zero-filled
    };

    PrimaryRegThread(QObject *parent, const Parameters &parameters,
                     std::shared_ptr<Vorlen::Core::AuthenticationServer::AuthServerManager> manager,
                     WorkerEnvironment environment = WorkerEnvironment::standard());

    // Outputs of a successful run (all zero after a failure).
    PinBlock registrationCode() const { return output_.registrationCode; }
    PinBlock pinBlock() const { return output_.devicePin; }

protected:
    Vorlen::Core::AuthenticationServer::OperationFailure perform() override;
    QString describe(const Vorlen::Core::AuthenticationServer::OperationFailure &failure) const override;

private:
    std::shared_ptr<Vorlen::Core::AuthenticationServer::AuthServerManager> manager_;
    Parameters parameters_;
    Vorlen::Core::AuthenticationServer::RegistrationOutput output_;
};
