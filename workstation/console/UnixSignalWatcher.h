// Turns the signals that end a user session (SIGTERM, SIGHUP, SIGINT) into a Qt signal on
// the GUI thread, so the agent can shut down in order instead of being killed mid-write.
#pragma once

#include "FileDescriptor.h"

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

class UnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit UnixSignalWatcher(QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

    // Installs the handlers for the given signals. The handler only writes the signal number
    // into a non-blocking self-pipe; the read end is watched by a QSocketNotifier. Returns
    // false (and changes nothing) when the pipe or a handler cannot be set up. One watcher
    // per process may be installed at a time.
    bool install(std::initializer_list<int> signalNumbers);

    bool isInstalled() const { return notifier_ != nullptr; }

signals:
    // Emitted on the watcher's thread, once per delivered signal.
    void signalReceived(int signalNumber);

private slots:
    void readPipe();

private:
    void uninstall();
    void restoreDefaults();

    // The self-pipe; the notifier watching the read end is deleted before it closes.
    Vorlen::Platform::FileDescriptor readEnd_;
    Vorlen::Platform::FileDescriptor writeEnd_;
    QSocketNotifier *notifier_ = nullptr;
    int installed_[8] = {};
    int installedCount_ = 0;
};
