/*
 * Helpers for the test binaries: folder lookup that prefers an environment variable over a path
 * fixed at build time, a polling wait that keeps Qt events flowing, a descriptor count read from
 * /proc, and a whole-file read.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace VorlenTest {

QString binDir()
{
    const QByteArray dir = qgetenv("VORLEN_BIN_DIR");
    return dir.isEmpty() ? QStringLiteral(VORLEN_TEST_BIN_DIR) : QString::fromLocal8Bit(dir);
}

QString sourceDir()
{
    const QByteArray dir = qgetenv("VORLEN_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(VORLEN_TEST_SOURCE_DIR) : QString::fromLocal8Bit(dir);
}

bool waitFor(const std::function<bool()> &pred, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!pred()) {
        // Once the deadline passes, the predicate is asked one last time, so a condition met
        // during the final sleep still counts.
        if (deadline.hasExpired())
            return pred();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

int openDescriptorCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

std::string readWholeFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    return std::string(data.constData(), static_cast<size_t>(data.size()));
}

} // namespace VorlenTest
