/*
 * Provides the standard worker environment, the device-channel opener with a 500 ms pause. It runs
 * each worker as pause, perform, describe, pause.
 */
#include "BaseThread.h"

#include "VorlenDeviceChannel.h"

WorkerEnvironment WorkerEnvironment::standard()
{
    return WorkerEnvironment{VorlenDeviceChannel::opener(), std::chrono::milliseconds(500)};
}

BaseThread::BaseThread(QObject *parent, WorkerEnvironment environment)
    : QThread(parent)
    , environment_(std::move(environment))
{
    // An environment without an opener falls back to the standard one.
    if (!environment_.openChannel)
        environment_.openChannel = VorlenDeviceChannel::opener();
}

BaseThread::~BaseThread()
{
    // Waits so that a still-running thread is not destroyed under itself.
    wait();
}

void BaseThread::run()
{
    msleep(static_cast<unsigned long>(environment_.pause.count()));
    failure_ = perform();
    errorText_ = describe(failure_);
    msleep(static_cast<unsigned long>(environment_.pause.count()));
}
