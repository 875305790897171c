// Worker that sets a new PIN on a device: a PIN change (authenticated by the current PIN)
// or an unlock (authenticated by the registration code); only the value of x differs.
#pragma once

#include "AuthServerManager.h"
#include "BaseThread.h"
#include "VorlenDeviceList.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class ChangePINThread : public BaseThread {
    Q_OBJECT
public:
    struct Parameters {
        VorlenDeviceList::Info info;
        std::array<std::uint8_t, 16> newPin{};    // sixteen 0xFF bytes: generate six digits
        std::array<std::uint8_t, 16> serverPin{};
        std::array<std::uint8_t, 16> x{};         // current PIN, or registration code to unlock

        Parameters() = default;
        Parameters(const Parameters &) = default;
        Parameters &operator=(const Parameters &) = default;
        ~Parameters();
    };

    ChangePINThread(QObject *parent,
                    std::shared_ptr<Vorlen::Core::AuthenticationServer::AuthServerManager> manager,
                    const Parameters &parameters);
    ~ChangePINThread() override;

    QString errorText() const { return errorText_; }
    // The PIN block in force after a successful run (unchanged, all zero, after a failure).
    std::array<std::uint8_t, 16> pinBlock() const { return pinBlock_; }

protected:
    void run() override;

private:
    QString errorText_;
    std::shared_ptr<Vorlen::Core::AuthenticationServer::AuthServerManager> manager_;
    Parameters parameters_;
    std::array<std::uint8_t, 16> pinBlock_{};
};
