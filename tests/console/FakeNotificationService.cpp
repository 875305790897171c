/*
 * Runs a private dbus-daemon as a child process, reads the bus address it prints, points this
 * process's session bus at it and exports this object as the notification service there. The
 * Notify slot records each call as one joined string. The destructor undoes the bus registration
 * before stopping the daemon.
 */
#include "FakeNotificationService.h"

#include <QDBusConnection>
#include <QStandardPaths>

namespace VorlenTest {

namespace {
const QString kConnection = QStringLiteral("fake-notifications");
const QString kService = QStringLiteral("org.freedesktop.Notifications");
} // namespace

FakeNotificationService::FakeNotificationService() = default;

FakeNotificationService::~FakeNotificationService()
{
    // The named connection is released before the daemon is stopped, while the bus is still there
    // to answer.
    if (connected_) {
        QDBusConnection(kConnection).unregisterService(kService);
        QDBusConnection::disconnectFromBus(kConnection);
    }
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        // Terminate asks first; kill follows only if the daemon has not exited within five
        // seconds.
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
}

QString FakeNotificationService::start()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        return QStringLiteral("dbus-daemon missing (package dbus)");
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForReadyRead(10000))
        return QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
    // With --print-address=1 the daemon writes its address as the first line on standard output.
    const QByteArray address = daemon_.readLine().trimmed();
    if (address.isEmpty())
        return QStringLiteral("dbus-daemon gave no address");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
    connected_ = service.isConnected();
    if (!connected_)
        return QStringLiteral("no connection to the private bus");
    if (!service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
        || !service.registerService(kService))
        return QStringLiteral("the notification service could not be offered");
    return QString();
}

uint FakeNotificationService::Notify(const QString &app, uint, const QString &icon, const QString &summary,
                                     const QString &body, const QStringList &, const QVariantMap &hints, int timeout)
{
    calls_ << QStringList{app, icon, summary, body, hints.value(QStringLiteral("desktop-entry")).toString(),
                          QString::number(timeout)}
                  .join(u'|');
    // The count after appending serves as the notification id, so the first call returns 1 and the
    // second returns 2.
    return uint(calls_.size());
}

} // namespace VorlenTest
