// Worker of the access operation: authenticates the device and its user's PIN with the
// access protocol so that the device opens.
#pragma once

#include "AccessParameters.h"
#include "BaseThread.h"
#include "SettingsControl.h"

#include <memory>

class AuthenticationThread : public BaseThread {
    Q_OBJECT
public:
    AuthenticationThread(QObject *parent, std::shared_ptr<SettingsControl> settings,
                         const AccessParameters &parameters,
                         WorkerEnvironment environment = WorkerEnvironment::standard());

protected:
    Vorlen::Core::AuthenticationServer::OperationFailure perform() override;
    QString describe(const Vorlen::Core::AuthenticationServer::OperationFailure &failure) const override;

private:
    std::shared_ptr<SettingsControl> settings_; // kept alive for the run
    AccessParameters parameters_;
};
