// Worker of the access operation: authenticates the device and its user's PIN with the
// access protocol so that the device opens.
#pragma once

#include "AccessParameters.h"
#include "AuthenticationProtocolInstance.h"
#include "SettingsControl.h"
#include "VorlenDevice.h"

#include <QString>
#include <QThread>

#include <cstdint>
#include <memory>
#include <vector>

class AuthenticationThread : public QThread {
    Q_OBJECT
public:
    // Failures inside run().
    enum ErrorType {
        ProtocolFailure = 1,   // a record or the verdict failed its check
        TransferFailure = 2,   // sending or receiving a record failed
        OpenFailure = 4,       // the device cannot be opened
        NoDevice = 5,          // the parameters name no device
    };

    AuthenticationThread(QObject *parent, std::shared_ptr<SettingsControl> settings,
                         const AccessParameters &parameters);
    // Closes the device when the run opened it. Waits for a run still going.
    ~AuthenticationThread() override;

    QString errorText() const { return errorText_; }

protected:
    void run() override;

private:
    using Record = std::vector<std::uint8_t>;

    Record protocolInitStep();
    Record protocolUpdateStep(const Record &record, std::size_t expectedSize);
    void protocolFinishStep(const Record &verdict);

    std::shared_ptr<SettingsControl> settings_;
    AccessParameters parameters_;
    QString errorText_;
    std::unique_ptr<VorlenDevice> device_;
};
