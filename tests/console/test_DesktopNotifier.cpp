// Balloons as desktop notifications, received by a stand-in notification service on a
// private session bus the test starts (dbus-daemon), never on the user's own bus.
#include "DesktopNotifier.h"
#include "FakeNotificationService.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Vorlen::Console;

namespace {

TEST(DesktopNotifierTest, NotificationReachesTheDesktopService)
{
    VorlenTest::FakeNotificationService fake;
    if (const QString why = fake.start(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();

    ASSERT_TRUE(sendDesktopNotification(QStringLiteral("Ворлен подключен"), QStringLiteral("Серийный номер 0000000007"),
                                        QSystemTrayIcon::Warning, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.calls().isEmpty(); }, 5000));
    EXPECT_EQ(fake.calls(), QStringList{QStringLiteral("Revuvidov Avuzu|dialog-warning|Ворлен подключен|Серийный номер 0000000007|vorlen-agent|5000")});
}

} // namespace
