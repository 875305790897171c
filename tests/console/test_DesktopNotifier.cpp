// Balloons as desktop notifications, received by a stand-in notification service on a
// private session bus the test starts (dbus-daemon), never on the user's own bus.
#include "DesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace Vorlen::Console;

namespace {

// The stand-in service: records each Notify call.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList calls;
public slots:
    uint Notify(const QString &app, uint, const QString &icon, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int timeout)
    {
        calls << QStringList{app, icon, summary, body, hints.value(QStringLiteral("desktop-entry")).toString(),
                             QString::number(timeout)}.join(u'|');
        return uint(calls.size());
    }
};

TEST(DesktopNotifierTest, NotificationReachesTheDesktopService)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon missing (package dbus)";
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    const QByteArray address = daemon.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    // Before the first use of the session bus in this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications"));
    ASSERT_TRUE(service.isConnected());
    FakeNotifications fake;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    ASSERT_TRUE(sendDesktopNotification(QStringLiteral("Ворлен подключен"), QStringLiteral("Серийный номер 0000000007"),
                                        QSystemTrayIcon::Warning, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.calls.isEmpty(); }, 5000));
    EXPECT_EQ(fake.calls, QStringList{QStringLiteral("Revuvidov Avuzu|dialog-warning|Ворлен подключен|Серийный номер 0000000007|vorlen-agent|5000")});
    service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    daemon.terminate();
    daemon.waitForFinished(5000);
}

} // namespace

#include "test_DesktopNotifier.moc"
