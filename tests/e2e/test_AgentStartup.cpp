// The real MainWindow built on a private installation: the registration database check,
// the computer's registration on a first start, the conversion of an old database, the tray
// menu and the exit command. Dialogs are answered through their QML root objects.
#include "AgentTestKit.h"

#include "AuthServerManager.h"
#include "FileLogger.h"
#include "LogViewDialog.h"
#include "GostMac.h"
#include "GostSboxes.h"
#include "GuiLibrary.h"
#include "FailureReport.h"
#include "AboutDialog.h"
#include "MainWindow.h"
#include "Provisioning.h"
#include "SMDBManager.h"
#include "SettingsControl.h"
#include "TestSupport.h"
#include "VorlenAgentDialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace VorlenTest;
using namespace Vorlen::Core::AuthenticationServer;
using namespace std::chrono_literals;

namespace {

// Fixture for every test here. Each test gets its own AgentEnvironment and an EventRecorder that
// collects log records and dialog texts. A DialogDriver answers dialogs and counts them in that
// recorder. The window is held in a unique_ptr, so a test can destroy it and start again in the
// same environment.
class AgentStartupTest : public ::testing::Test {
protected:
    // Registers the QML base library from the build's qml/base folder once per suite. This happens
    // before any window is built, since the MainWindow's dialogs are QML dialogs answered through
    // their root objects.
    static void SetUpTestSuite() { Vorlen::Shared::Gui2::registerGuiLibrary(binDir() + "/qml/base"); }
    // Points the process-wide log at the recorder for the length of the test.
    void SetUp() override { globalLog.store(&recorder); }
    void TearDown() override
    {
        // The window is destroyed before the log pointer is cleared, because its destruction still
        // writes records; the exit tests expect the end record after window.reset().
        window.reset();
        globalLog.store(nullptr);
    }

    // Builds the window; false when the construction refused the start (kept in refusal:
    // "refused" for a refused start, otherwise the error's text).
    bool start()
    {
        // Cleared so a failed start never shows the text left by an earlier one.
        refusal.clear();
        try {
            // The whole start runs inside the constructor: database check, registration dialogs
            // and tray setup. It either returns or throws, so reaching the next line means the
            // start was accepted.
            window = std::make_unique<MainWindow>(nullptr, env.settings(), env.dataFolder(), &recorder);
            return true;
        } catch (const StartRefused &) {
            refusal = QStringLiteral("refused");
        } catch (const std::exception &error) {
            refusal = QString::fromUtf8(error.what());
        }
        return false;
    }

    // Raw file bytes, taken before and after a start to show the database was not written.
    QByteArray dbBytes() const { return QByteArray::fromStdString(readWholeFile(env.dbPath())); }

    DbVersion dbVersion() const
    {
        // Opens a separate SMDBManager on each call, independent of the window's own database
        // access.
        SMDBManager db;
        db.open(env.dbPath());
        return db.readVersion();
    }

    AuthServerRecord serverRecord() const
    {
        SMDBManager db;
        db.open(env.dbPath());
        // Value-initialised, so any field the read leaves unset compares as zero.
        AuthServerRecord record{};
        db.readAuthServer(record);
        return record;
    }

    // True only when both entries were recorded and a comes first. A missing entry gives false, so
    // EXPECT_TRUE(before(...)) checks both presence and order.
    bool before(const QString &a, const QString &b) const
    {
        const int ia = indexIn(a);
        const int ib = indexIn(b);
        return ia >= 0 && ib >= 0 && ia < ib;
    }
    int indexIn(const QString &entry) const
    {
        // Entries read kind:subject:text, so the split is at the second colon. For example,
        // "log:INFO:Сервер Аутентификации" gives the prefix "log:INFO:" and the text "Сервер
        // Аутентификации", while "dialog:RegAgentDialog:" gives the whole string as prefix and
        // empty text.
        const int colon = entry.indexOf(':', entry.indexOf(':') + 1);
        return recorder.indexOf(entry.left(colon + 1), entry.mid(colon + 1));
    }

    AgentEnvironment env;
    EventRecorder recorder;
    DialogDriver driver{&recorder};
    std::unique_ptr<MainWindow> window;
    QString refusal;
};

QString descriptionText(const AuthServerRecord &record)
{
    // The 64-byte field need not end in a zero. qstrnlen stops at the first zero byte or at 64.
    // For "computer", the stored "computer:" plus four hex digits and 19 spaces fill 32 bytes,
    // then zeros follow, so the text is 32 bytes long, trailing spaces included.
    const auto *bytes = reinterpret_cast<const char *>(record.description);
    return QString::fromUtf8(bytes, qstrnlen(bytes, 64));
}

// --- first start and computer registration ------------------------------------------------

struct NameCase {
    // Used as the test name suffix and as the printed parameter.
    const char *label;
    QString name; // empty: keep the proposed host name
};

// gtest prints parameters in failure messages through PrintTo; this prints the label instead of
// the QString's bytes.
void PrintTo(const NameCase &c, std::ostream *os) { *os << c.label; }

class FirstStartTest : public AgentStartupTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FirstStartTest, RegistersTheComputerOnceUnderTheConfirmedName)
{
    // An empty case name means the dialog's proposed host name is accepted as is.
    const QString name = GetParam().name.isEmpty() ? QHostInfo::localHostName() : GetParam().name;
    // Answers are set before start() because the dialogs open inside the MainWindow constructor.
    // This one types the name into enteredText and then presses OK.
    driver.answer("RegAgentDialog", DialogDriver::enterAndPress("enteredText", name, "okButtonClicked"));
    driver.answer("MsgBoxInformation", DialogDriver::press("okButtonClicked"));

    ASSERT_TRUE(start()) << refusal.toStdString();

    // Required order: missing-version warning, version 1.1 written, registration dialog showing
    // the host name, server registered under the entered name, then the success box.
    EXPECT_TRUE(before("log:WARN:База Ворленов не имеет версии", "log:INFO:Установлена версия базы Ворленов. Версия [1.1]"));
    EXPECT_TRUE(before("log:INFO:Установлена версия базы Ворленов. Версия [1.1]", "dialog:RegAgentDialog:" + QHostInfo::localHostName()));
    EXPECT_TRUE(before("dialog:RegAgentDialog:", "log:INFO:Сервер Аутентификации [Имя: " + name + "] зарегистрирован"));
    EXPECT_TRUE(before("log:INFO:Сервер Аутентификации", "dialog:MsgBoxInformation:Регистрация компьютера в Ворленном Агенте\nвыполнена успешно."));
    // A bare "log:ERROR:" prefix counts error records of any text.
    EXPECT_EQ(recorder.count("log:ERROR:"), 0);

    const DbVersion version = dbVersion();
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.minor, 1);

    // The description: the UTF-8 of "name:xxxx" over 32 spaces and 32 zero bytes, cut at
    // 64 bytes; the id is its MAC under the server-identifier key.
    const AuthServerRecord record = serverRecord();
    // left(64) limits the check to the field. The 40-letter Cyrillic name is 80 UTF-8 bytes plus
    // the colon, so only its first 64 bytes are compared.
    const QByteArray expectedStart = (name + ":").toUtf8().left(64);
    const QByteArray stored(reinterpret_cast<const char *>(record.description), 64);
    EXPECT_TRUE(stored.startsWith(expectedStart));
    const QByteArray registration = (name + ":").toUtf8();
    // The hex digits and space padding are checked only when "name:" plus four digits fit in 32
    // bytes. "Рабочее место:" is 26 bytes, so the digits fill bytes 26 to 29 and two spaces fill
    // 30 and 31. The 81-byte long name skips these checks.
    if (registration.size() + 4 <= 32) {
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{4}$").match(QString::fromLatin1(stored.mid(registration.size(), 4))).hasMatch());
        EXPECT_EQ(stored.mid(registration.size() + 4, 32 - registration.size() - 4), QByteArray(32 - registration.size() - 4, ' '));
        EXPECT_EQ(stored.mid(32), QByteArray(32, '\0'));
    }
    const auto provisioning = Vorlen::Platform::provisioning();
    // The id must equal the GOST MAC of all 64 description bytes, padding included, under the
    // provisioning server-identifier key with the protocol S-boxes.
    EXPECT_EQ(record.id, gostMac(provisioning.serverIdKey.data(), ProtocolSboxes, record.description, 64));
    // The PIN field holds the default PIN's bytes, checked here, and then a 0xFF byte directly
    // after them.
    const std::string pin(reinterpret_cast<const char *>(record.pin), provisioning.defaultServerPin.size());
    EXPECT_EQ(pin, provisioning.defaultServerPin);
    EXPECT_EQ(record.pin[provisioning.defaultServerPin.size()], 0xFF);

    // The second start passes at once.
    window.reset();
    // Cleared so the counts below see only the second start.
    recorder.clear();
    // seenCount keeps growing across both starts, so an unchanged count proves the second start
    // opened no registration dialog.
    const int dialogsBefore = driver.seenCount("RegAgentDialog");
    ASSERT_TRUE(start()) << refusal.toStdString();
    EXPECT_EQ(driver.seenCount("RegAgentDialog"), dialogsBefore);
    EXPECT_EQ(recorder.count("log:WARN:База Ворленов"), 0);
    EXPECT_GE(recorder.indexOf("log:DEBUG:Here MainWindow::checkVersion,490"), 0);
    // An unchanged description shows the second start did not register the computer again.
    EXPECT_EQ(descriptionText(serverRecord()), descriptionText(record));
}

INSTANTIATE_TEST_SUITE_P(Names, FirstStartTest,
                         ::testing::Values(NameCase{"HostName", QString()}, NameCase{"Cyrillic", QStringLiteral("Рабочее место")},
                                           NameCase{"LongerThanTheField", QString(40, QChar(0x0416))}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(AgentStartupTest, CancelledRegistrationRefusesTheStartAndTheNextStartAsksAgain)
{
    driver.answer("RegAgentDialog", DialogDriver::press("cancelButtonClicked"));
    // Cancel makes the constructor throw StartRefused; nothing is registered.
    EXPECT_FALSE(start());
    EXPECT_EQ(refusal, "refused");
    EXPECT_EQ(recorder.count("log:WARN:База Ворленов не имеет версии"), 1);
    EXPECT_GE(recorder.indexOf("log:DEBUG:Here MainWindow::MainWindow,215"), 0);
    EXPECT_EQ(recorder.count("log:INFO:Сервер Аутентификации"), 0);
    {
        // Kept in its own block so the manager is destroyed before the next start opens the
        // database.
        AuthServerManager manager(env.dbPath().toStdString());
        EXPECT_FALSE(manager.isAuthServerRegistered());
    }

    recorder.clear();
    // The cancel answer still holds, so the second start is refused again. Two dialogs in total
    // show it asked again, and the missing-version warning is not repeated.
    EXPECT_FALSE(start());
    EXPECT_EQ(driver.seenCount("RegAgentDialog"), 2);
    EXPECT_EQ(recorder.count("log:WARN:"), 0);
}

TEST_F(AgentStartupTest, DatabaseThatIsNotSqliteRefusesTheStartAndStaysUnchanged)
{
    QFile file(env.dbPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A fixed byte pattern that is not an SQLite file; being reproducible lets the bytes be
    // compared exactly after the start.
    QByteArray garbage(4096, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 7919) >> 3);
    file.write(garbage);
    file.close();

    EXPECT_FALSE(start());
    // This refusal arrives as an error text, not as StartRefused.
    EXPECT_TRUE(refusal.startsWith("Не удается")) << refusal.toStdString();
    EXPECT_EQ(driver.seenCount("RegAgentDialog"), 0);
    // A file that could not be opened as a database must not be rewritten or replaced.
    EXPECT_EQ(dbBytes(), garbage);
}

// --- database versions --------------------------------------------------------------------

struct VersionCase {
    const char *label;
    int major;
    int minor;
    // Whether the start is expected to go on with this version.
    bool accepted;
};

// Failure output shows the case as major.minor.
void PrintTo(const VersionCase &c, std::ostream *os) { *os << c.major << '.' << c.minor; }

class DatabaseVersionTest : public AgentStartupTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(DatabaseVersionTest, UnknownVersionsAreRefusedAndLeaveTheFileAlone)
{
    const VersionCase c = GetParam();
    prepareServerDatabase(env.dbPath(), "314159", "computer");
    // The version row is overwritten after the server row exists, so cases differ only in the
    // version.
    setDatabaseVersion(env.dbPath(), c.major, c.minor);
    driver.answer("MsgBoxCritical", DialogDriver::press("okButtonClicked"));
    // Snapshot taken before the start, to show that accepted versions, too, leave the file byte
    // for byte.
    const QByteArray bytes = dbBytes();

    const bool started = start();
    EXPECT_EQ(started, c.accepted) << refusal.toStdString();
    EXPECT_EQ(driver.seenCount("RegAgentDialog"), 0);
    if (c.accepted) {
        EXPECT_EQ(driver.seenCount("MsgBoxCritical"), 0);
    } else {
        const QString versions = QStringLiteral("%1.%2").arg(c.major).arg(c.minor);
        EXPECT_TRUE(before("log:ERROR:Неизвестная версия [" + versions + "] базы Ворленов",
                           "dialog:MsgBoxCritical:Обнаружена база Ворленов, версия которой\nнесовместима с версией "
                           "Ворленного Агента.\nВерсия базы " + versions + "\nВерсия Ворленного Агента 1.1"));
        EXPECT_TRUE(before("dialog:MsgBoxCritical:", "log:DEBUG:sm.db version (" + versions + ") is failed."));
        EXPECT_EQ(refusal, "refused");
    }
    // The window is destroyed before the comparison, so a write during shutdown would be caught as
    // well.
    window.reset();
    EXPECT_EQ(dbBytes(), bytes);
}

// Refused: a newer minor, newer majors and 255.0. Accepted: the older 0.5 and 1.0 and the current
// 1.1.
INSTANTIATE_TEST_SUITE_P(Versions, DatabaseVersionTest,
                         ::testing::Values(VersionCase{"V1_2", 1, 2, false}, VersionCase{"V2_0", 2, 0, false},
                                           VersionCase{"V255_0", 255, 0, false}, VersionCase{"V0_5", 0, 5, true},
                                           VersionCase{"V1_0", 1, 0, true}, VersionCase{"V1_1", 1, 1, true}),
                         [](const auto &info) { return std::string(info.param.label); });

// --- conversion of an old database --------------------------------------------------------

class OldDatabaseTest : public AgentStartupTest {
protected:
    // A server row, no version row, and the given device rows.
    void prepareOldDatabase(std::initializer_list<std::uint32_t> devices)
    {
        // Writes the server row without a version row; the device rows are then inserted by path.
        ServerDatabase database(env.dbPath(), 0x3C3C0001, "314159", "old computer");
        for (std::uint32_t id : devices)
            insertDeviceRow(env.dbPath(), id);
    }
    // Counts device rows through a fresh SMDBManager; conversion must leave none.
    int deviceRows() const
    {
        SMDBManager db;
        db.open(env.dbPath());
        std::vector<RegisteredDevice> devices;
        db.registeredDevices(devices);
        return static_cast<int>(devices.size());
    }
    // The question's first sentence, used as the text when finding the question dialog among
    // recorded entries.
    const QString question = QStringLiteral("Обнаружена устаревшая версия базы Ворленов.");
};

TEST_F(OldDatabaseTest, RefusedConversionLeavesTheDatabaseUnchanged)
{
    // Each way of declining is tried from a fresh database: No, Cancel, and closing the box.
    // SCOPED_TRACE names the button in failures.
    for (const char *button : {"noButtonClicked", "cancelButtonClicked", "closeClicked"}) {
        SCOPED_TRACE(button);
        // Removed first, so each round builds a new file instead of adding rows to the last one.
        QFile::remove(env.dbPath());
        prepareOldDatabase({7, 8});
        const QByteArray bytes = dbBytes();
        recorder.clear();
        driver.answer("MsgBoxQuestion", DialogDriver::press(button));

        EXPECT_FALSE(start());
        EXPECT_TRUE(before("dialog:MsgBoxQuestion:" + question, "log:INFO:Запрос на обновление базы Ворленов был отклонен"));
        EXPECT_GE(recorder.indexOf("log:DEBUG:update DB is not allowed"), 0);
        EXPECT_EQ(dbBytes(), bytes);
        // Declining must not leave a backup file either.
        EXPECT_FALSE(QFile::exists(env.dbPath() + ".bak"));
    }
}

TEST_F(OldDatabaseTest, AcceptedConversionBacksUpClearsAndRegistersAgainKeepingTheFirstBackup)
{
    // All three answers are set before the start: accept the conversion, register as "new
    // computer", acknowledge the success box.
    driver.answer("MsgBoxQuestion", DialogDriver::press("yesButtonClicked"));
    driver.answer("RegAgentDialog", DialogDriver::enterAndPress("enteredText", "new computer", "okButtonClicked"));
    driver.answer("MsgBoxInformation", DialogDriver::press("okButtonClicked"));

    prepareOldDatabase({7, 8});
    const QByteArray original = dbBytes();
    ASSERT_TRUE(start()) << refusal.toStdString();
    window.reset();

    // The backup holds the exact bytes from before the conversion.
    EXPECT_EQ(QByteArray::fromStdString(readWholeFile(env.dbPath() + ".bak")), original);
    EXPECT_EQ(deviceRows(), 0);
    EXPECT_TRUE(descriptionText(serverRecord()).startsWith("new computer:"));
    EXPECT_EQ(dbVersion().major, 1);
    EXPECT_TRUE(before("dialog:MsgBoxQuestion:" + question, "dialog:RegAgentDialog:"));

    // A second conversion keeps the first backup.
    QFile::remove(env.dbPath());
    // A second old database with one device row; the standing yes answer converts it again, though
    // a backup already exists.
    prepareOldDatabase({9});
    recorder.clear();
    ASSERT_TRUE(start()) << refusal.toStdString();
    // The .bak still holds the first database, so an existing backup is not overwritten.
    EXPECT_EQ(QByteArray::fromStdString(readWholeFile(env.dbPath() + ".bak")), original);
    EXPECT_EQ(deviceRows(), 0);
}

TEST_F(OldDatabaseTest, OldDatabaseWithoutDevicesIsConvertedWithoutAsking)
{
    // Pressing OK without typing registers under the proposed name.
    driver.answer("RegAgentDialog", DialogDriver::press("okButtonClicked"));
    driver.answer("MsgBoxInformation", DialogDriver::press("okButtonClicked"));
    prepareOldDatabase({});
    ASSERT_TRUE(start()) << refusal.toStdString();
    // No device rows means no question. A backup is still made and version 1.1 is still written.
    EXPECT_EQ(driver.seenCount("MsgBoxQuestion"), 0);
    EXPECT_EQ(driver.seenCount("RegAgentDialog"), 1);
    EXPECT_TRUE(QFile::exists(env.dbPath() + ".bak"));
    EXPECT_EQ(dbVersion().minor, 1);
}

// --- tray ---------------------------------------------------------------------------------

struct MenuCase {
    const char *label;
    bool admin;
    bool filterInstalled;
    bool hashGroup;
    // Expected number of menu entries, separators excluded.
    int entries;
};

// Failure output shows the case label.
void PrintTo(const MenuCase &c, std::ostream *os) { *os << c.label; }

class TrayMenuTest : public AgentStartupTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(TrayMenuTest, EntriesFollowRightsFilterAndReferenceSums)
{
    const MenuCase c = GetParam();
    prepareServerDatabase(env.dbPath(), "314159", "computer");
    const QString registry = env.folder() + "/registry";
    // The registry is redirected into the test folder, and administrator rights are forced on or
    // off through the environment.
    qputenv("VORLEN_REGISTRY_ROOT", QFile::encodeName(registry));
    qputenv("VORLEN_FORCE_ADMIN", c.admin ? "1" : "0");
    // The filter counts as installed when this key folder exists.
    const QString filterKey = registry + "/HKEY_USERS/.DEFAULT/Software/Halvadorn/Vorlen/Filter";
    if (c.filterInstalled)
        QDir().mkpath(filterKey);
    // The switch runs the privileged helper through pkexec: a stand-in first on PATH stores
    // the value as the helper would (the real helper would also switch this machine's USB
    // interfaces).
    const QString bin = env.folder() + "/bin";
    QDir().mkpath(bin);
    {
        QFile pkexec(bin + "/pkexec");
        ASSERT_TRUE(pkexec.open(QIODevice::WriteOnly));
        // The script reads its second argument: "on" writes byte 1 and "off" byte 0 to the filter
        // value under the key; any other value exits with 2.
        pkexec.write("#!/bin/sh\ncase \"$2\" in on) printf '\\001' ;; off) printf '\\000' ;; *) exit 2 ;; esac > '" +
                     QFile::encodeName(filterKey) + "/filter'\n");
        pkexec.close();
        pkexec.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // The test bin folder goes first on PATH, so this pkexec is found before any other.
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    // A [hash] group in the settings enables the integrity entry.
    if (c.hashGroup)
        env.writeConfig("[hash]\nsome.file=00\n");

    ASSERT_TRUE(start()) << refusal.toStdString();
    QStringList captions;
    // Separators are skipped, so the count covers commands only.
    for (QAction *action : window->trayMenu()->actions())
        if (!action->isSeparator())
            captions << action->text();
    EXPECT_EQ(captions.size(), c.entries) << captions.join('|').toStdString();
    EXPECT_EQ(captions.first(), "О программе...");
    EXPECT_EQ(captions.last(), "Выход");
    EXPECT_EQ(window->integrityAction()->isEnabled(), c.hashGroup);
    // The filter entry exists only for an administrator whose filter key is present.
    EXPECT_EQ(window->filterAction() != nullptr, c.admin && c.filterInstalled);
    if (window->filterAction()) {
        // Off at first (the value is created off); two clicks return to the first state.
        driver.answer("MsgBoxInformation", DialogDriver::press("okButtonClicked"));
        EXPECT_EQ(window->filterAction()->text(), "Включить USB фильтр");
        // Each trigger runs the script and flips the caption; an information box follows each
        // switch, hence two boxes in all.
        window->filterAction()->trigger();
        EXPECT_EQ(window->filterAction()->text(), "Выключить USB фильтр");
        window->filterAction()->trigger();
        EXPECT_EQ(window->filterAction()->text(), "Включить USB фильтр");
        EXPECT_EQ(driver.seenCount("MsgBoxInformation"), 2);
    }
    // Restores the environment for later tests in the same process.
    qputenv("PATH", path);
    qunsetenv("VORLEN_REGISTRY_ROOT");
    qunsetenv("VORLEN_FORCE_ADMIN");
}

// Only the administrator with the filter installed gets the sixth entry; the hash group changes
// the integrity entry's state, not the count.
INSTANTIATE_TEST_SUITE_P(Rights, TrayMenuTest,
                         ::testing::Values(MenuCase{"User", false, true, false, 5},
                                           MenuCase{"AdminWithoutFilter", true, false, true, 5},
                                           MenuCase{"AdminWithFilter", true, true, false, 6}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(AgentStartupTest, WithoutTrayTheDeviceManagerIsShownAndDoubleClickToggles)
{
    prepareServerDatabase(env.dbPath(), "314159", "computer");
    ASSERT_TRUE(start()) << refusal.toStdString();
    // The offscreen platform reports no tray, so the device manager is shown on start.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // offscreen has no tray
    EXPECT_GE(recorder.indexOf("log:WARN:Область уведомлений недоступна"), 0);
    EXPECT_TRUE(window->agentDialog()->isVisible());

    // A double click toggles the device manager, a single click leaves it, and a clicked balloon
    // message hides it here.
    emit window->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(window->agentDialog()->isVisible());
    emit window->trayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window->agentDialog()->isVisible());
    emit window->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window->agentDialog()->isVisible());
    emit window->trayIcon()->messageClicked();
    EXPECT_FALSE(window->agentDialog()->isVisible());
}

// Without a tray the device manager's menu button pops up the tray's menu, from which the
// log viewer and About open.
TEST_F(AgentStartupTest, WithoutTrayTheDeviceManagerOffersTheProgramMenu)
{
    prepareServerDatabase(env.dbPath(), "314159", "computer");
    ASSERT_TRUE(start()) << refusal.toStdString();
    // The device manager's QML root; menuOffered lets the QML show a menu button when there is no
    // tray.
    QObject *root = window->agentDialog()->rootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->property("menuOffered").toBool());
    // Called with a position as the QML button handler would call it; it must pop up the tray
    // menu.
    ASSERT_TRUE(QMetaObject::invokeMethod(root, "menuButtonClicked", Q_ARG(int, 20), Q_ARG(int, 30)));
    QMenu *menu = window->trayMenu();
    EXPECT_TRUE(menu->isVisible());
    // Triggers the entry with this caption; false when none matches, so the ASSERT fails with a
    // clear message.
    auto trigger = [&](const QString &text) {
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                action->trigger();
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(trigger(QStringLiteral("Журнал регистрации событий")));
    EXPECT_TRUE(window->logViewDialog()->isVisible());
    ASSERT_TRUE(trigger(QStringLiteral("О программе...")));
    EXPECT_TRUE(window->aboutDialog()->isVisible());
    // Hides the popup before the window is destroyed in TearDown.
    menu->hide();
}

TEST_F(AgentStartupTest, WithoutTrayClosingTheDeviceManagerAsksToExit)
{
    prepareServerDatabase(env.dbPath(), "314159", "computer");
    ASSERT_TRUE(start()) << refusal.toStdString();
    ASSERT_TRUE(window->agentDialog()->isVisible());

    // No: the agent stays and its only window comes back.
    driver.answer("MsgBoxQuestion", DialogDriver::press("noButtonClicked"));
    // Closing the only window asks whether to exit instead of just closing.
    window->agentDialog()->close();
    EXPECT_EQ(driver.seenCount("MsgBoxQuestion"), 1);
    EXPECT_FALSE(window->isQuitting());
    EXPECT_TRUE(window->agentDialog()->isVisible());

    // Yes: the agent ends as after the tray's exit command.
    driver.answer("MsgBoxQuestion", DialogDriver::press("yesButtonClicked"));
    window->agentDialog()->close();
    EXPECT_EQ(driver.seenCount("MsgBoxQuestion"), 2);
    EXPECT_TRUE(window->isQuitting());
    EXPECT_EQ(window->exitCode(), 0);

    window.reset();
    // The exit told every event loop to end; a main loop run clears that for what follows.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
}

TEST_F(AgentStartupTest, IntegrityEntryReReadsTheSettingsBeforeEachCheck)
{
    prepareServerDatabase(env.dbPath(), "314159", "computer");
    env.writeConfig("[hash]\nsome.file=00\n");
    ASSERT_TRUE(start()) << refusal.toStdString();
    ASSERT_TRUE(window->integrityAction()->isEnabled());

    // The settings are rewritten without a [hash] group after the start. The check must read them
    // again, so it finds no reference sums.
    env.writeConfig("[MAIN]\nsystray_timeout=5000\n");
    driver.answer("MsgBoxCritical", DialogDriver::press("okButtonClicked"));
    window->integrityAction()->trigger();
    const QString text = "Не возможно выполнить контроль целостности. Отсутствуют эталонные контрольные суммы.";
    // The FATAL record must come before the critical box. No WaitDialog means no check was
    // started.
    EXPECT_TRUE(before("log:FATAL:" + text, "dialog:MsgBoxCritical:" + text));
    EXPECT_EQ(driver.seenCount("WaitDialog"), 0);
}

TEST_F(AgentStartupTest, ProgramLogGoesThroughTheLogViewUntilTheExit)
{
    prepareServerDatabase(env.dbPath(), "314159", "computer");
    // A real FileLogger at debug level takes the recorder's place as global log and as the
    // window's log, so the records reach the log file.
    FileLogger fileLogger(env.logPath().toStdString(), LogDebug, nullptr);
    globalLog.store(&fileLogger);
    window = std::make_unique<MainWindow>(nullptr, env.settings(), env.dataFolder(), &fileLogger);

    // The handover finishes after construction. From then on the global log is the log view
    // dialog, which still writes to the file, as the next record shows.
    ASSERT_TRUE(waitFor([&] { return window->isLogHandedOver(); }, 30s));
    EXPECT_EQ(globalLog.load(), static_cast<ILog *>(window->logViewDialog()));
    logRecord(LogInfo, QStringLiteral("запись после передачи"));
    EXPECT_TRUE(QString::fromStdString(readWholeFile(env.logPath())).contains("[INFO] - запись после передачи "));

    driver.answer("MsgBoxQuestion", DialogDriver::press("yesButtonClicked"));
    // Exiting hands the global log back to the file logger.
    window->exitAction()->trigger();
    EXPECT_EQ(globalLog.load(), &fileLogger);
    window.reset();
    const QStringList lines = QString::fromStdString(readWholeFile(env.logPath())).split('\n', Qt::SkipEmptyParts);
    // The file starts with the start record and ends with the end record written during
    // destruction.
    EXPECT_TRUE(lines.first().endsWith("[INFO] - Revuvidov Avuzu запущен "));
    EXPECT_TRUE(lines.last().endsWith("[INFO] - Работа Ворленного Агента завершена "));
    // The recorder is restored before fileLogger leaves scope, so the global pointer never refers
    // to a destroyed logger.
    globalLog.store(&recorder);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
}

TEST_F(AgentStartupTest, ExitQuestionNoKeepsRunningYesEndsWithTheEndRecord)
{
    prepareServerDatabase(env.dbPath(), "314159", "computer");
    ASSERT_TRUE(start()) << refusal.toStdString();
    // Counts emissions of quitting, which must happen only after the yes answer.
    QSignalSpy quitting(window.get(), &MainWindow::quitting);

    driver.answer("MsgBoxQuestion", DialogDriver::press("noButtonClicked"));
    window->exitAction()->trigger();
    EXPECT_EQ(driver.seenCount("MsgBoxQuestion"), 1);
    EXPECT_FALSE(window->isQuitting());
    EXPECT_EQ(quitting.count(), 0);

    driver.answer("MsgBoxQuestion", DialogDriver::press("yesButtonClicked"));
    window->exitAction()->trigger();
    EXPECT_TRUE(window->isQuitting());
    EXPECT_EQ(window->exitCode(), 0);
    EXPECT_EQ(quitting.count(), 1);
    // After the exit, the global log is back to the log given at construction.
    EXPECT_EQ(globalLog.load(), &recorder);

    window.reset();
    // The end record is written as the window is destroyed, so it is the last event.
    EXPECT_EQ(recorder.events().last(), "log:INFO:Работа Ворленного Агента завершена");

    // The exit told every event loop to end; a main loop run clears that for what follows.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
}

} // namespace
