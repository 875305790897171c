// A stand-in for the desktop's notification service on a private session bus: a dbus-daemon
// of its own, never the user's bus, and an org.freedesktop.Notifications object that records
// each Notify call.
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace VorlenTest {

class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    FakeNotificationService();
    ~FakeNotificationService() override;

    // Starts the bus, points this process's DBUS_SESSION_BUS_ADDRESS at it (so call it before
    // the process first uses the session bus) and offers the service there. Empty when it
    // is ready, else why not (dbus-daemon missing or failing).
    QString start();

    // One entry per Notify call: "app|icon|summary|body|desktop-entry hint|timeout".
    QStringList calls() const { return calls_; }

public slots:
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout);

private:
    QProcess daemon_;
    bool connected_ = false;
    QStringList calls_;
};

} // namespace VorlenTest
