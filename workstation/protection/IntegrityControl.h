// The integrity control as the user runs it from the tray menu: refuses without reference
// checksums, runs the check behind a wait dialog, logs every deviating file and sums up in a
// message box. The user interface comes in as callbacks, so this works with any dialogs.
#pragma once

#include "IntegrityResult.h"

#include <QObject>
#include <QPointer>

#include <functional>

class ControlHashThread;
class QThread;

struct IntegrityControlUi {
    // A critical message box with the program name as title.
    std::function<void(const QString &text)> critical;
    // An information message box with the program name as title.
    std::function<void(const QString &text)> information;
    // Shows a modal wait dialog with the title and text that starts the thread and closes
    // when it finishes; returns after that.
    std::function<void(const QString &title, const QString &text, QThread *thread)> runWait;
};

class IntegrityControl : public QObject {
    Q_OBJECT
public:
    explicit IntegrityControl(IntegrityControlUi ui, QObject *parent = nullptr);
    ~IntegrityControl() override;

    // Starts a check of the files listed in configPath's "[hash]" section against the
    // program folder. hashGroupPresent: the freshly re-read settings have a "hash" group;
    // without it the check is refused with a FATAL record and a critical box.
    void start(const QString &programFolder, const QString &configPath, bool hashGroupPresent);

    // Logs and shows the outcome of a finished check.
    void report(const IntegrityResults &results);

    // The check started last (null before the first); kept until the next one starts.
    ControlHashThread *lastThread() const { return thread_; }

signals:
    // The outcome has been reported.
    void reported();

private slots:
    void threadFinished();

private:
    IntegrityControlUi ui_;
    QPointer<ControlHashThread> thread_;
};
