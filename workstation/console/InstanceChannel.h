// The running agent's local socket, next to its single-instance lock: a second start uses
// it to bring the running agent's device manager forward instead of only being refused.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace Vorlen::Console {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QObject *parent = nullptr);

    // The socket's path for the lock at lockPath: the same name ending in ".socket".
    static QString socketPath(const QString &lockPath);

    // Listens at path, only for this user. The caller holds the single-instance lock, so a
    // socket left there by an ended agent is removed first. False (logged) on failure.
    bool listen(const QString &path);

    // Asks the agent listening at path to show its device manager; true once it confirmed
    // within timeoutMs.
    static bool askToShow(const QString &path, int timeoutMs = 3000);

signals:
    // A second start asked for the device manager.
    void showRequested();

private:
    void serve();

    QLocalServer *server_;
};

} // namespace Vorlen::Console
