// The real MainWindow with emulated devices (vorlen-device-sim processes) plugged in and
// pulled out: what the user sees and what the registration database keeps.
#include "AgentTestKit.h"

#include "AccessCommand.h"
#include "AuthServerManager.h"
#include "GuiLibrary.h"
#include "MainWindow.h"
#include "VorlenDeviceChannel.h"
#include "SettingsControl.h"
#include "TestSupport.h"
#include "VorlenAgentDialog.h"
#include "VorlenListModel.h"

#include <QApplication>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace VorlenTest;
using namespace Vorlen::Core::AuthenticationServer;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kSerial = 4711;
const QString kSerialText = QStringLiteral("0000004711");
const QString kName = QStringLiteral("Флешка");
const std::string kPin = "1234";
constexpr auto kLimit = 60s; // worker sleeps and device timeouts included

class AgentDevicesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Vorlen::Shared::Gui2::registerGuiLibrary(binDir() + "/qml/base"); }

    void SetUp() override
    {
        globalLog.store(&recorder);
        prepareServerDatabase(env.dbPath(), "314159", "computer");
    }

    void TearDown() override
    {
        window.reset();
        sim.reset();
        globalLog.store(nullptr);
    }

    QStringList deviceArguments(const std::string &pin) const
    {
        QStringList arguments{"--name", kName, "--state-file", env.file("device.state")};
        if (!pin.empty())
            arguments << "--pin" << QString::fromStdString(pin);
        return arguments;
    }

    // A device registered on this computer's database, then pulled out again.
    void prepareRegisteredDevice(const std::string &pin)
    {
        auto device = startDevice(env, kSerial, deviceArguments(pin));
        registerDevice(env.dbPath(), *device, kSerial, pin, kName.toStdString());
        device->stop();
    }

    // The workers' pause around a run: short, so the tests wait for the operations only;
    // the tests that pull a device out during the pause use the program's own 500 ms.
    std::chrono::milliseconds workerPause{20};

    void startWindow()
    {
        window = std::make_unique<MainWindow>(nullptr, env.settings(), env.dataFolder(), &recorder);
        window->setWorkerEnvironment(WorkerEnvironment{VorlenDeviceChannel::opener(), workerPause});
        QObject::connect(window.get(), &MainWindow::trayMessageShown, [this](const QString &title, const QString &text) {
            recorder.add("signal:trayMessage:" + title + "|" + text);
        });
        QObject::connect(window.get(), &MainWindow::deviceConnect, [this](const VorlenDeviceList::Info &info, bool registered) {
            recorder.add(QStringLiteral("signal:deviceConnect:%1|%2").arg(info.serialNumberText()).arg(registered));
        });
        QObject::connect(window.get(), &MainWindow::deviceDisconnect, [this](const VorlenDeviceList::Info &info) {
            recorder.add("signal:deviceDisconnect:" + info.serialNumberText());
        });
        QObject::connect(window.get(), &MainWindow::deviceUpdate, [this](const VorlenDeviceList::Info &info, bool) {
            recorder.add(QStringLiteral("signal:deviceUpdate:%1|%2").arg(info.serialNumberText()).arg(info.isBlocked()));
        });
    }

    // Plugs the device in (the sim with its saved state), with extra emulator arguments.
    void plug(const std::string &pin, const QStringList &extra = {})
    {
        sim = std::make_unique<SimProcess>(env.deviceFolder(), kSerial, deviceArguments(pin) + extra);
        ASSERT_TRUE(sim->start()) << sim->errorOutput().toStdString();
    }

    bool waitForEvent(const QString &prefix, const QString &text = QString())
    {
        return waitFor([&] { return recorder.indexOf(prefix, text) >= 0; }, kLimit);
    }

    bool before(const QString &prefixA, const QString &textA, const QString &prefixB, const QString &textB) const
    {
        const int a = recorder.indexOf(prefixA, textA);
        const int b = recorder.indexOf(prefixB, textB);
        return a >= 0 && b >= 0 && a < b;
    }

    bool isRegisteredInDatabase() const
    {
        AuthServerManager manager(env.dbPath().toStdString());
        return manager.isDeviceRegistered(kSerial);
    }

    // Records erase() of the access command of the device once it exists. A command is
    // marked on itself: a later command can reuse a deleted one's address, never its mark.
    void recordErase()
    {
        static const char kHooked[] = "testEraseRecorded";
        if (auto *command = window->accessCommand(kSerial); command && !command->property(kHooked).toBool()) {
            command->setProperty(kHooked, true);
            QObject::connect(command, &BaseCommand::erase, [this](std::uint32_t) { recorder.add("signal:erase:"); });
        }
    }

    int agentRows() const { return window->agentDialog()->model()->rowCount(QModelIndex()); }

    AgentEnvironment env;
    EventRecorder recorder;
    DialogDriver driver{&recorder};
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<MainWindow> window;
};

TEST_F(AgentDevicesTest, RegisteredDeviceWithPinOpensItsPinDialogAndTheRightPinGivesAccess)
{
    prepareRegisteredDevice(kPin);
    startWindow();
    driver.answer("EnterPinCodeDialog", DialogDriver::enterAndPress("code", QString::fromStdString(kPin), "okButtonClicked"));
    driver.answer("MsgBoxInformation", DialogDriver::press("okButtonClicked"));

    plug(kPin);
    ASSERT_TRUE(waitForEvent("dialog:MsgBoxInformation:")) << recorder.events().join('\n').toStdString();

    EXPECT_TRUE(before("signal:deviceConnect:", kSerialText + "|1", "signal:trayMessage:", "Подключен зарегистрированный Ворлен"));
    EXPECT_TRUE(before("signal:trayMessage:", "Подключен зарегистрированный Ворлен", "dialog:EnterPinCodeDialog:", kName));
    EXPECT_TRUE(before("dialog:EnterPinCodeDialog:", "", "log:INFO:",
                       "Выполняется доступ к Ворлену [Имя: " + kName + ", Серийный номер: " + kSerialText + "]"));
    EXPECT_TRUE(before("log:INFO:", "Выполняется доступ", "log:DEBUG:", "Here AccessCommand::execute,78"));
    EXPECT_TRUE(before("log:DEBUG:", "Here AccessCommand::execute,78", "log:INFO:",
                       "Доступ к Ворлену [Имя: " + kName + ", Серийный номер: " + kSerialText + "] получен"));
    EXPECT_TRUE(before("log:INFO:", "получен", "signal:deviceDisconnect:", kSerialText));
    EXPECT_TRUE(before("signal:deviceDisconnect:", kSerialText, "dialog:MsgBoxInformation:",
                       "Доступ к Ворлену [Имя: " + kName + "] получен"));
    EXPECT_EQ(driver.seen().back().title, "Доступ к Ворлену");
    EXPECT_EQ(recorder.count("log:ERROR:"), 0);
    EXPECT_EQ(recorder.count("", QString::fromStdString(kPin)), 0) << "the PIN reached the log";
    EXPECT_EQ(window->accessCommand(kSerial), nullptr);
    EXPECT_EQ(agentRows(), 0); // handed to the user: gone from the device manager
}

// A user without a mouse: only key events, sent to the windows as the keyboard would.
TEST_F(AgentDevicesTest, KeyboardAloneGoesFromTheDeviceManagerThroughThePinToAccess)
{
    prepareRegisteredDevice(kPin);
    startWindow();
    Vorlen::Shared::Gui2::VorlenAgentDialog *manager = window->agentDialog();
    ASSERT_TRUE(manager->isVisible()); // no notification area: the manager is the agent's window
    // The result box is modal: it is answered from inside its own loop, with the key too.
    driver.answer("MsgBoxInformation", [](Vorlen::Shared::Gui2::BaseDialog *box, QObject *) {
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
        return true;
    });

    plug(kPin);
    // The PIN dialog opens by itself on plugging in; the user puts it away to start from the list.
    ASSERT_TRUE(waitFor([&] { return driver.visible("EnterPinCodeDialog") != nullptr; }, kLimit));
    QPointer<Vorlen::Shared::Gui2::BaseDialog> pinDialog = driver.visible("EnterPinCodeDialog");
    QTest::keyClick(pinDialog->windowHandle(), Qt::Key_Escape);
    ASSERT_FALSE(pinDialog->isVisible());
    ASSERT_EQ(agentRows(), 1);

    ASSERT_TRUE(QTest::qWaitForWindowActive(manager)) << "the keyboard did not come back to the manager";
    // The only device is the chosen one; Enter runs its main operation.
    QTest::keyClick(manager->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(pinDialog->isVisible()) << "Enter on the device list did not ask for the PIN";
    for (const char digit : kPin)
        QTest::keyClick(pinDialog->windowHandle(), digit);
    QTest::keyClick(pinDialog->windowHandle(), Qt::Key_Return);

    ASSERT_TRUE(waitForEvent("dialog:MsgBoxInformation:")) << recorder.events().join('\n').toStdString();
    EXPECT_GE(recorder.indexOf("log:INFO:", "Доступ к Ворлену [Имя: " + kName + ", Серийный номер: " + kSerialText + "] получен"), 0);
    EXPECT_EQ(recorder.count("log:ERROR:"), 0);
    EXPECT_EQ(recorder.count("", QString::fromStdString(kPin)), 0) << "the PIN reached the log";
    EXPECT_TRUE(waitFor([&] { return driver.visible("MsgBoxInformation") == nullptr; }, kLimit)) << "Enter did not close the result";
    EXPECT_EQ(window->accessCommand(kSerial), nullptr);
    EXPECT_EQ(agentRows(), 0);
}

TEST_F(AgentDevicesTest, WrongPinsUpToTheLimitBlockTheDevice)
{
    prepareRegisteredDevice(kPin);
    startWindow();
    driver.answer("EnterPinCodeDialog", [this](Vorlen::Shared::Gui2::BaseDialog *, QObject *root) {
        recordErase();
        root->setProperty("code", "9999");
        return QMetaObject::invokeMethod(root, "okButtonClicked");
    });
    driver.answer("MsgBoxCritical", DialogDriver::press("okButtonClicked"));
    driver.answer("MsgBoxWarning", DialogDriver::press("okButtonClicked"));

    plug(kPin); // the PIN dialog opens by itself for the first try
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(waitFor([&] { return recorder.count("signal:erase:") == attempt; }, kLimit))
            << recorder.events().join('\n').toStdString();
        EXPECT_EQ(driver.seenCount("MsgBoxCritical"), attempt);
        EXPECT_EQ(window->accessCommand(kSerial), nullptr);
        if (attempt < 3) {
            EXPECT_EQ(recorder.count("signal:deviceUpdate:"), 0);
            EXPECT_EQ(driver.seenCount("MsgBoxWarning"), 0);
            // The user asks again from the device manager.
            QMetaObject::invokeMethod(window->agentDialog()->rootObject(), "accessButtonClicked",
                                      Q_ARG(QString, kSerialText));
        }
    }

    const QString reason = QStringLiteral("Не удалось выполнить доступ к Ворлену [Имя: %1]").arg(kName);
    const QStringList events = recorder.events();
    const int lastError = [&] {
        for (int i = events.size() - 1; i >= 0; --i)
            if (events[i].startsWith("log:ERROR:Не удалось получить доступ к Ворлену"))
                return i;
        return -1;
    }();
    ASSERT_GE(lastError, 0);
    EXPECT_EQ(events[lastError], "log:ERROR:Не удалось получить доступ к Ворлену [Имя: " + kName + ", Серийный номер: " +
                                     kSerialText + "]. Причина: " + reason);
    QStringList tail = events.mid(lastError);
    tail.erase(std::remove_if(tail.begin(), tail.end(), [](const QString &e) { return e.startsWith("log:DEBUG") || e.startsWith("log:TRACE"); }),
               tail.end());
    ASSERT_GE(tail.size(), 6) << tail.join('\n').toStdString();
    EXPECT_EQ(tail[1], "dialog:MsgBoxCritical:" + reason);
    EXPECT_EQ(tail[2], "signal:deviceUpdate:" + kSerialText + "|1");
    EXPECT_EQ(tail[3], "log:WARN:Превышено допустимое количество ошибок при вводе PIN-кода.\nВорлен [Имя: " + kName +
                           ", Серийный номер: " + kSerialText + "] заблокирован.");
    EXPECT_EQ(tail[4], "dialog:MsgBoxWarning:Превышено допустимое количество ошибок при вводе PIN-кода.\nВорлен заблокирован.");
    EXPECT_EQ(tail[5], "signal:erase:");
    EXPECT_EQ(recorder.count("", "9999"), 0) << "the PIN reached the log";
    ASSERT_EQ(agentRows(), 1);
    EXPECT_EQ(window->agentDialog()->model()->get(0)->statusDescription(), "Заблокирован");
}

// A device that never answers, present at start and plugged in again, costs the agent's
// GUI thread nothing: the window is built without waiting for it (its two reads alone would
// take 10 s) and a 10 ms timer keeps running while its arrival read waits out the deadlines.
// The bounds leave room for a loaded machine; a read on the GUI thread takes seconds.
TEST_F(AgentDevicesTest, SilentDeviceNeverStallsTheAgent)
{
    plug(kPin, {"--fault", "silent"});
    QElapsedTimer clock;
    clock.start();
    startWindow();
    EXPECT_LT(clock.elapsed(), 2500) << "the window waited for the silent device";

    sim.reset();
    ASSERT_TRUE(waitFor([&] { return window->deviceEventsPending() == 0; }, kLimit));
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    sinceTick.start();
    ticker.start(10);
    plug(kPin, {"--fault", "silent"});
    ASSERT_TRUE(waitFor([&] { return window->deviceEventsPending() > 0; }, kLimit));
    ASSERT_TRUE(waitFor([&] { return window->deviceEventsPending() == 0; }, kLimit));
    ticker.stop();
    EXPECT_LT(longestGap, 1000);
    EXPECT_EQ(agentRows(), 0);
    EXPECT_EQ(recorder.count("signal:deviceConnect:"), 0);
}

TEST_F(AgentDevicesTest, DeviceWithoutPinOpensWithATrayMessageAndNoDialog)
{
    prepareRegisteredDevice("");
    startWindow();
    plug("");
    ASSERT_TRUE(waitForEvent("signal:trayMessage:", "Подключен зарегистрированный Ворлен"));
    EXPECT_EQ(driver.seenCount("EnterPinCodeDialog"), 0);

    QMetaObject::invokeMethod(window->agentDialog()->rootObject(), "accessButtonClicked", Q_ARG(QString, kSerialText));
    ASSERT_TRUE(waitForEvent("signal:trayMessage:", "Доступ к Ворлену|Доступ к Ворлену [Имя: " + kName + "] получен"));
    EXPECT_EQ(driver.seenCount("EnterPinCodeDialog"), 0);
    EXPECT_EQ(driver.seenCount("MsgBoxInformation"), 0);
    EXPECT_GE(recorder.indexOf("signal:deviceDisconnect:", kSerialText), 0);
    EXPECT_EQ(recorder.count("signal:erase:"), 0);
}

TEST_F(AgentDevicesTest, StaleRegistrationIsRemovedWithAWarning)
{
    // The device was registered by another computer; this database still has a row for it.
    const QString otherDb = env.file("other.db");
    prepareServerDatabase(otherDb, "271828", "other computer");
    {
        auto device = startDevice(env, kSerial, deviceArguments(kPin));
        registerDevice(otherDb, *device, kSerial, kPin, kName.toStdString());
        device->stop();
    }
    insertDeviceRow(env.dbPath(), kSerial);
    startWindow();

    plug(kPin);
    ASSERT_TRUE(waitForEvent("signal:trayMessage:"));
    EXPECT_GE(recorder.indexOf("log:WARN:", "Регистрационные данные Ворлена [Имя: " + kName + ", Серийный номер: " +
                                                  kSerialText + "] в базе зарегистрированных Ворленов устарели."),
              0);
    EXPECT_GE(recorder.indexOf("log:DEBUG:SA count - 1"), 0);
    EXPECT_GE(recorder.indexOf("signal:deviceConnect:", kSerialText + "|0"), 0);
    EXPECT_GE(recorder.indexOf("signal:trayMessage:", "Подключен незарегистрированный Ворлен"), 0);
    EXPECT_FALSE(isRegisteredInDatabase());
    EXPECT_EQ(driver.seenCount("EnterPinCodeDialog"), 0);
    ASSERT_EQ(agentRows(), 1);
    EXPECT_EQ(window->agentDialog()->model()->get(0)->statusDescription(), "Не зарегистрирован");
}

TEST_F(AgentDevicesTest, OneUnansweredEntryReadKeepsTheRowAndTheDeviceOpens)
{
    prepareRegisteredDevice(kPin);
    startWindow();
    driver.answer("EnterPinCodeDialog", DialogDriver::enterAndPress("code", QString::fromStdString(kPin), "okButtonClicked"));
    driver.answer("MsgBoxInformation", DialogDriver::press("okButtonClicked"));

    plug(kPin, {"--fault", "lost-entry"}); // the one entry request of the plug-in check goes unanswered
    ASSERT_TRUE(waitForEvent("dialog:MsgBoxInformation:")) << recorder.events().join('\n').toStdString();
    EXPECT_GE(recorder.indexOf("log:WARN:", "Не удалось прочитать список серверов аутентификации Ворлена [Имя: " + kName +
                                                ", Серийный номер: " + kSerialText + "]. Регистрационные данные Ворлена сохранены."),
              0);
    EXPECT_EQ(recorder.count("log:WARN:", "устарели"), 0);
    EXPECT_TRUE(before("signal:deviceConnect:", kSerialText + "|1", "signal:trayMessage:", "Подключен зарегистрированный Ворлен"));
    // The row is still there and the device opens with it.
    EXPECT_EQ(driver.seen().back().text, "Доступ к Ворлену [Имя: " + kName + "] получен");
    EXPECT_TRUE(isRegisteredInDatabase());
}

TEST_F(AgentDevicesTest, RowOfADeviceThatSaysItIsNotRegisteredIsRemovedSilently)
{
    insertDeviceRow(env.dbPath(), kSerial);
    startWindow();
    plug(kPin); // a new device: state 2
    ASSERT_TRUE(waitForEvent("signal:trayMessage:"));
    EXPECT_FALSE(isRegisteredInDatabase());
    EXPECT_EQ(recorder.count("log:WARN:"), recorder.count("log:WARN:Область уведомлений"));
    EXPECT_GE(recorder.indexOf("signal:deviceConnect:", kSerialText + "|0"), 0);
    EXPECT_GE(recorder.indexOf("signal:trayMessage:", "Подключен незарегистрированный Ворлен"), 0);
}

TEST_F(AgentDevicesTest, PullingTheDeviceOutClosesItsPinDialogAndRemovesItsRow)
{
    prepareRegisteredDevice(kPin);
    startWindow();
    plug(kPin);
    ASSERT_TRUE(waitFor([&] { return driver.visible("EnterPinCodeDialog") != nullptr; }, kLimit));
    EXPECT_EQ(agentRows(), 1);
    ASSERT_NE(window->accessCommand(kSerial), nullptr);

    sim->stop();
    ASSERT_TRUE(waitFor([&] { return agentRows() == 0; }, kLimit));
    EXPECT_EQ(driver.visible("EnterPinCodeDialog"), nullptr);
    EXPECT_EQ(window->accessCommand(kSerial), nullptr);
    EXPECT_EQ(window->deviceList()->devices().size(), 0);
}

TEST_F(AgentDevicesTest, AskingTwiceBringsBackTheSameDialog)
{
    prepareRegisteredDevice(kPin);
    startWindow();
    plug(kPin);
    ASSERT_TRUE(waitFor([&] { return driver.visible("EnterPinCodeDialog") != nullptr; }, kLimit));
    QPointer<BaseCommand> first = window->accessCommand(kSerial);
    QPointer<Vorlen::Shared::Gui2::BaseDialog> dialog = driver.visible("EnterPinCodeDialog");

    // Cancel hides it; the command stays and the next request shows the same dialog.
    QMetaObject::invokeMethod(dialog->rootObject(), "cancelButtonClicked");
    ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }, 5s));
    EXPECT_EQ(window->accessCommand(kSerial), first.data());
    QMetaObject::invokeMethod(window->agentDialog()->rootObject(), "accessButtonClicked", Q_ARG(QString, kSerialText));
    EXPECT_TRUE(dialog->isVisible());
    QMetaObject::invokeMethod(window->agentDialog()->rootObject(), "accessButtonClicked", Q_ARG(QString, kSerialText));
    EXPECT_EQ(window->accessCommand(kSerial), first.data());
    EXPECT_EQ(driver.visible("EnterPinCodeDialog"), dialog.data());

    // An empty code does nothing: no log record, the command stays.
    const int records = recorder.count("log:INFO:");
    dialog->rootObject()->setProperty("code", QString());
    QMetaObject::invokeMethod(dialog->rootObject(), "okButtonClicked");
    EXPECT_EQ(recorder.count("log:INFO:"), records);
    EXPECT_EQ(window->accessCommand(kSerial), first.data());
}

TEST_F(AgentDevicesTest, DevicePulledOutWhileTheWorkerRunsGivesTheErrorAndNoCrash)
{
    prepareRegisteredDevice(kPin);
    workerPause = std::chrono::milliseconds(500);
    startWindow();
    driver.answer("EnterPinCodeDialog", DialogDriver::enterAndPress("code", QString::fromStdString(kPin), "okButtonClicked"));
    // The wait dialog is up: the device goes before the worker opens it.
    driver.answer("WaitDialog", [this](Vorlen::Shared::Gui2::BaseDialog *, QObject *) {
        sim->stop();
        return true;
    });
    driver.answer("MsgBoxCritical", DialogDriver::press("okButtonClicked"));

    plug(kPin);
    ASSERT_TRUE(waitForEvent("dialog:MsgBoxCritical:")) << recorder.events().join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return agentRows() == 0 && window->accessCommand(kSerial) == nullptr; }, kLimit));
    EXPECT_GE(recorder.indexOf("log:ERROR:Не удалось получить доступ к Ворлену [Имя: " + kName), 0);
    EXPECT_GE(recorder.indexOf("signal:deviceDisconnect:", kSerialText), 0);
    EXPECT_EQ(recorder.count("signal:deviceUpdate:"), 0);
    EXPECT_EQ(driver.seenCount("MsgBoxWarning"), 0);
    EXPECT_EQ(driver.visible("EnterPinCodeDialog"), nullptr);
    // The dropped command goes once it is idle.
    EXPECT_TRUE(waitFor([&] { return window->findChildren<AccessCommand *>().isEmpty(); }, 5s));
}

// Database trouble met while a device arrives ends that arrival, not the agent: the box
// and the log carry the database's own text (naming the file and the cause), never the
// missing-window-file text, and the database stays as it was.
class AgentDatabaseTroubleTest : public AgentDevicesTest {
protected:
    // Plugs the device while the database is in trouble; returns once the box was shown.
    void plugAndExpectTheBox(const QString &text)
    {
        // The box is Qt's own (the dialog files may be what is missing).
        QObject::connect(&closer_, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                recorder.add("dialog:QMessageBox:" + box->text());
                box->accept();
            }
        });
        closer_.start(20);
        plug(kPin);
        ASSERT_TRUE(waitForEvent("dialog:QMessageBox:", text)) << recorder.events().join('\n').toStdString();
        EXPECT_GE(recorder.indexOf("log:ERROR:", text), 0);
        EXPECT_LT(recorder.indexOf("dialog:QMessageBox:Не найден файл"), 0);
        EXPECT_EQ(driver.seenCount("EnterPinCodeDialog"), 0);
        // The agent is still there and answers the next event.
        QCoreApplication::processEvents();
        EXPECT_FALSE(window->isQuitting());
        EXPECT_NE(window->exitCode(), -1);
    }

    QTimer closer_;
};

TEST_F(AgentDatabaseTroubleTest, DamagedServerRowIsReportedAndTheAgentStaysUp)
{
    prepareRegisteredDevice(kPin);
    {
        // A server row whose PIN block has the wrong size.
        auto db = QSqlDatabase::addDatabase("QSQLITE", "corrupt");
        db.setDatabaseName(env.dbPath());
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec("update authserver set pin = x'313233343536ffffffffffffffffff'"));
        db.close();
    }
    QSqlDatabase::removeDatabase("corrupt");
    const QByteArray bytes = QByteArray::fromStdString(readWholeFile(env.dbPath()));
    startWindow();
    plugAndExpectTheBox(QStringLiteral("Размер PIN кода в БД некорректен"));
    window.reset();
    EXPECT_EQ(QByteArray::fromStdString(readWholeFile(env.dbPath())), bytes);
}

// Another program (another user's agent, a backup) holds the database locked beyond the
// wait for the lock while a registered device is plugged in.
TEST_F(AgentDatabaseTroubleTest, LockedDatabaseOnPlugInIsReportedAndTheAgentStaysUp)
{
    prepareRegisteredDevice(kPin);
    startWindow();
    {
        auto db = QSqlDatabase::addDatabase("QSQLITE", "holder");
        db.setDatabaseName(env.dbPath());
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec("begin exclusive"));
        plugAndExpectTheBox(QStringLiteral("Регистрационная БД [%1] занята другой программой").arg(env.dbPath()));
        query.exec("rollback");
        db.close();
    }
    QSqlDatabase::removeDatabase("holder");
    // With the lock gone the device is handled again on its next arrival.
    sim.reset();
    plug(kPin);
    EXPECT_TRUE(waitFor([&] { return driver.visible("EnterPinCodeDialog") != nullptr; }, kLimit));
    EXPECT_FALSE(window->isQuitting());
}

TEST_F(AgentDevicesTest, SessionEndDuringThePinDialogEndsLikeTheExitCommand)
{
    prepareRegisteredDevice(kPin);
    startWindow();
    plug(kPin);
    ASSERT_TRUE(waitFor([&] { return driver.visible("EnterPinCodeDialog") != nullptr; }, kLimit));
    window->endSession();
    EXPECT_TRUE(window->isQuitting());
    EXPECT_EQ(window->exitCode(), 0);
    EXPECT_EQ(driver.seenCount("MsgBoxQuestion"), 0);
    window.reset();
    EXPECT_EQ(recorder.events().last(), "log:INFO:Работа Ворленного Агента завершена");
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
}

} // namespace
