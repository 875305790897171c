// The agent on a desktop without a notification area (offscreen Qt has none): its device
// manager is its window, the program's menu is reached from there, and the balloons go to the
// desktop's notification service, here a stand-in on a private session bus.
#include "AgentTestKit.h"
#include "FakeNotificationService.h"

#include "AboutDialog.h"
#include "GuiLibrary.h"
#include "LogViewDialog.h"
#include "MainWindow.h"
#include "SettingsControl.h"
#include "TestSupport.h"
#include "VorlenAgentDialog.h"
#include "VorlenDeviceChannel.h"

#include <QAction>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

using namespace VorlenTest;
using namespace std::chrono_literals;

namespace {

constexpr auto kLimit = 60s;

class AgentWithoutTrayTest : public ::testing::Test {
protected:
    // One bus for the whole binary: the process keeps its first session bus connection.
    static void SetUpTestSuite()
    {
        Vorlen::Shared::Gui2::registerGuiLibrary(binDir() + "/qml/base");
        notifications = new FakeNotificationService;
        skipReason = notifications->start();
    }
    static void TearDownTestSuite()
    {
        delete notifications;
        notifications = nullptr;
    }

    void SetUp() override
    {
        if (!skipReason.isEmpty())
            GTEST_SKIP() << skipReason.toStdString();
        globalLog.store(&recorder);
        prepareServerDatabase(env.dbPath(), "314159", "computer");
        window = std::make_unique<MainWindow>(nullptr, env.settings(), env.dataFolder(), &recorder);
        window->setWorkerEnvironment(WorkerEnvironment{VorlenDeviceChannel::opener(), std::chrono::milliseconds(20)});
        ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
        ASSERT_TRUE(window->agentDialog()->isVisible());
    }

    void TearDown() override
    {
        window.reset();
        sim.reset();
        globalLog.store(nullptr);
    }

    QWindow *managerWindow() const { return window->agentDialog()->windowHandle(); }

    // Tabs through the manager until the control named name has the keyboard focus.
    bool tabTo(const QString &name)
    {
        QQuickWindow *quick = window->agentDialog()->declarativeView()->quickWindow();
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(managerWindow(), Qt::Key_Tab);
            if (const QQuickItem *item = quick->activeFocusItem(); item && item->property("text").toString() == name)
                return true;
        }
        return false;
    }

    // Opens the program's menu from the manager's button with the keyboard and clicks entry.
    void chooseFromMenu(const QString &entry)
    {
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->agentDialog()));
        ASSERT_TRUE(tabTo(QStringLiteral("Меню")));
        QTest::keyClick(managerWindow(), Qt::Key_Space);
        QMenu *menu = window->trayMenu();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == entry)
                chosen = action;
        ASSERT_NE(chosen, nullptr) << entry.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        EXPECT_FALSE(menu->isVisible());
    }

    static inline FakeNotificationService *notifications = nullptr;
    static inline QString skipReason;
    AgentEnvironment env;
    EventRecorder recorder;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<MainWindow> window;
};

TEST_F(AgentWithoutTrayTest, MenuButtonOfTheManagerOpensTheLogViewerAndAbout)
{
    chooseFromMenu(QStringLiteral("Журнал регистрации событий"));
    Vorlen::Shared::Gui2::BaseDialog *log = window->logViewDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(log));
    // Closed, the log viewer hands the keyboard back to the manager.
    QTest::keyClick(log->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(log->isVisible());

    chooseFromMenu(QStringLiteral("О программе..."));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window->aboutDialog()));
}

TEST_F(AgentWithoutTrayTest, PluggedInDeviceIsAnnouncedOnTheDesktop)
{
    const int before = int(notifications->calls().size());
    constexpr std::uint32_t kSerial = 4712;
    sim = std::make_unique<SimProcess>(env.deviceFolder(), kSerial, QStringList{"--name", "Новый"});
    ASSERT_TRUE(sim->start()) << sim->errorOutput().toStdString();
    ASSERT_TRUE(waitFor([&] { return notifications->calls().size() > before; }, kLimit))
        << recorder.events().join('\n').toStdString();
    EXPECT_EQ(notifications->calls().mid(before),
              QStringList{QStringLiteral("Revuvidov Avuzu|dialog-information|Revuvidov Avuzu|Подключен незарегистрированный Ворлен|vorlen-agent|%1")
                              .arg(env.settings()->systrayTimeout())});
}

} // namespace
