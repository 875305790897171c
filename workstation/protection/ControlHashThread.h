// Runs the integrity check off the GUI thread; the results are read after finished().
// requestInterruption() ends a running check early (its results then stop at the first
// entry not finished); destroying the thread does so too.
#pragma once

#include "IntegrityResult.h"

#include <QThread>

class ControlHashThread : public QThread {
    Q_OBJECT
public:
    ControlHashThread(const QString &programFolder, const QString &configPath, QObject *parent = nullptr);
    ~ControlHashThread() override;

    // The check's results; empty until the run has ended.
    IntegrityResults results() const;

protected:
    void run() override;

private:
    const QString programFolder_;
    const QString configPath_;
    IntegrityResults results_;
};
