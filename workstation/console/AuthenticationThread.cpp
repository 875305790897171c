/*
 * Worker of the access operation. perform copies the serial number and PIN block into the
 * protocol's AccessParams, runs runAccess over a channel that the environment's opener makes for
 * the device path, and keeps only the failure. describe turns that failure into text naming the
 * device.
 */
#include "AuthenticationThread.h"

#include "AuthServerManager.h"
#include "OperationRun.h"
#include "OperationTexts.h"

using namespace Vorlen::Core::AuthenticationServer;

AuthenticationThread::AuthenticationThread(QObject *parent, std::shared_ptr<SettingsControl> settings,
                                           const AccessParameters &parameters, WorkerEnvironment environment)
    : BaseThread(parent, std::move(environment))
    , settings_(std::move(settings))
    , parameters_(parameters)
{
}

OperationFailure AuthenticationThread::perform()
{
    AccessParams params;
    params.deviceId = parameters_.info.serialNumber;
    params.pin = parameters_.pin;
    // The database path is converted once, outside the lambda that runAccess is called from.
    const std::string dbPath = parameters_.dbPath.toStdString();
    return runOnDevice<NoOutput>(environment().openChannel, parameters_.info.path,
                                 [&](DeviceChannel &channel) { return runAccess(dbPath, channel, params); })
        .failure;
}

QString AuthenticationThread::describe(const OperationFailure &failure) const
{
    return accessErrorText(failure, parameters_.info.nameText());
}
