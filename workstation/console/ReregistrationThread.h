// Worker that registers with this computer's server a device already registered
// elsewhere, by its registration code.
#pragma once

#include "AuthServerManager.h"
#include "BaseThread.h"
#include "VorlenDeviceList.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class ReregistrationThread : public BaseThread {
    Q_OBJECT
public:
    struct Parameters {
        VorlenDeviceList::Info info;
        std::array<std::uint8_t, 16> serverPin{};
        std::array<std::uint8_t, 16> registrationCode{}; // as entered, PIN block form

        Parameters() = default;
        Parameters(const Parameters &) = default;
        Parameters &operator=(const Parameters &) = default;
        ~Parameters();
    };

    ReregistrationThread(QObject *parent,
                         std::shared_ptr<Vorlen::Core::AuthenticationServer::AuthServerManager> manager,
                         const Parameters &parameters);
    ~ReregistrationThread() override;

    QString errorText() const { return errorText_; }

protected:
    void run() override;

private:
    std::shared_ptr<Vorlen::Core::AuthenticationServer::AuthServerManager> manager_;
    Parameters parameters_;
    QString errorText_;
};
