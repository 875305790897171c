// The one shape of every protocol worker: on its own thread it pauses, runs one device
// operation, turns the outcome into the error text the command shows, and pauses again,
// whatever happens. Nothing escapes run(): the operations report through typed outcomes.
#pragma once

#include "OperationError.h"
#include "WorkerEnvironment.h"

#include <QString>
#include <QThread>

class BaseThread : public QThread {
    Q_OBJECT
public:
    BaseThread(QObject *parent, WorkerEnvironment environment);
    // Waits for a run still going.
    ~BaseThread() override;

    // Empty on success; meaningful once the thread has finished.
    QString errorText() const { return errorText_; }
    Vorlen::Core::AuthenticationServer::ErrorCode errorCode() const { return failure_.code; }

protected:
    void run() final;

    // Runs the operation (on the worker thread) and keeps its outputs; returns how it failed
    // (code None on success).
    virtual Vorlen::Core::AuthenticationServer::OperationFailure perform() = 0;
    // The command's text for a failure of this worker.
    virtual QString describe(const Vorlen::Core::AuthenticationServer::OperationFailure &failure) const = 0;

    const WorkerEnvironment &environment() const { return environment_; }

private:
    WorkerEnvironment environment_;
    Vorlen::Core::AuthenticationServer::OperationFailure failure_;
    QString errorText_;
};
