// Worker of the primary registration of a device with this computer's server.
#pragma once

#include "AuthServerManager.h"
#include "BaseThread.h"
#include "VorlenDeviceList.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class PrimaryRegThread : public BaseThread {
    Q_OBJECT
public:
    struct Parameters {
        VorlenDeviceList::Info info;
        // The chosen PIN as a PIN block, sixteen 0xFF bytes to have one generated, sixteen
        // zero bytes for a device without PIN.
        std::array<std::uint8_t, 16> devicePin{};
        std::array<std::uint8_t, 16> serverPin{};
        std::array<std::uint8_t, 64> deviceName{}; // UTF-8, zero-filled

        Parameters() = default;
        Parameters(const Parameters &) = default;
        Parameters &operator=(const Parameters &) = default;
        ~Parameters();
    };

    PrimaryRegThread(QObject *parent, const Parameters &parameters,
                     std::shared_ptr<Vorlen::Core::AuthenticationServer::AuthServerManager> manager);
    ~PrimaryRegThread() override;

    QString errorText() const { return errorText_; }
    // Outputs of a successful run (unchanged, all zero, after a failure).
    std::array<std::uint8_t, 16> registrationCode() const { return registrationCode_; }
    std::array<std::uint8_t, 16> pinBlock() const { return pinBlock_; }

protected:
    void run() override;

private:
    std::shared_ptr<Vorlen::Core::AuthenticationServer::AuthServerManager> manager_;
    Parameters parameters_;
    QString errorText_;
    std::array<std::uint8_t, 16> registrationCode_{};
    std::array<std::uint8_t, 16> pinBlock_{};
};
