// Worker that removes a device's registration with this computer's server.
#pragma once

#include "AuthServerManager.h"
#include "BaseThread.h"
#include "VorlenDeviceList.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class ResetSMThread : public BaseThread {
    Q_OBJECT
public:
    struct Parameters {
        VorlenDeviceList::Info info;
        std::array<std::uint8_t, 16> serverPin{};
        std::array<std::uint8_t, 16> registrationCode{}; // PIN block form

        Parameters() = default;
        Parameters(const Parameters &) = default;
        Parameters &operator=(const Parameters &) = default;
        ~Parameters();
    };

    ResetSMThread(QObject *parent,
                  std::shared_ptr<Vorlen::Core::AuthenticationServer::AuthServerManager> manager,
                  const Parameters &parameters);
    ~ResetSMThread() override;

    QString errorText() const { return errorText_; }

protected:
    void run() override;

private:
    std::shared_ptr<Vorlen::Core::AuthenticationServer::AuthServerManager> manager_;
    Parameters parameters_;
    QString errorText_;
};
