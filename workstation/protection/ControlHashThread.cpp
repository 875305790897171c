/*
 * Wraps IntegrityChecker in a QThread. run() checks the program folder against the settings file,
 * with both paths encoded for the file system, and stores the results for results() to return
 * afterwards.
 */
#include "ControlHashThread.h"

#include "IntegrityChecker.h"
#include "TraceLog.h"

#include <QDebug>
#include <QFile>

ControlHashThread::ControlHashThread(const QString &programFolder, const QString &configPath, QObject *parent)
    : QThread(parent)
    , programFolder_(programFolder)
    , configPath_(configPath)
{
}

ControlHashThread::~ControlHashThread()
{
    requestInterruption(); // a check still running when its owner goes ends early
    wait();
}

IntegrityResults ControlHashThread::results() const
{
    return results_;
}

void ControlHashThread::run()
{
    qCDebug(lcVorlenProtection) << "ControlHashThread::run";
    IntegrityChecker checker(QFile::encodeName(configPath_).toStdString());
    checker.check(QFile::encodeName(programFolder_).toStdString(), [this] { return isInterruptionRequested(); });
    // This is written on the worker thread, so read results() only after finished() or wait().
    results_ = checker.results();
}
