/*
 * Tests the start-up steps: where the data folder lies and how it is created, the boxes shown when
 * it cannot be created or entered, the single-instance check, group sharing of the folder, the
 * debug log file, application setup and Qt translations. Each step takes a CriticalBox callback.
 * BoxSpy records every call as title and text joined by a bar, so tests count and compare the
 * boxes without a window. Environment variables select the data root, runtime folder and
 * administrator mode, and each test sets the one it needs. The translation cases need Qt's own
 * translation files to be installed.
 */
#include "Startup.h"

#include "QtTranslations.h"

#include "SingleInstanceLock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace Vorlen::Console;

namespace {

// Records the boxes a start-up step shows.
struct BoxSpy {
    QStringList shown;
    // The lambda captures this, so the spy must outlive every use of the box it returns.
    CriticalBox box()
    {
        return [this](const QString &title, const QString &text) { shown << title + QLatin1Char('|') + text; };
    }
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QTemporaryDir dir_;
};

TEST_F(StartupTest, DataFolderIsCreatedWithItsParents)
{
    setenv("VORLEN_COMMON_APPDATA", QFile::encodeName(dir_.path()).constData(), 1);
    const QString folder = dataFolderPath();
    // dataFolderPath puts Vorlen/Personal/ under VORLEN_COMMON_APPDATA, ending in a slash.
    EXPECT_EQ(folder, dir_.path() + QStringLiteral("/Vorlen/Personal/"));
    BoxSpy spy;
    ASSERT_TRUE(ensureDataFolder(folder, spy.box()));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(ensureDataFolder(folder, spy.box())) << "an existing folder is fine";
    EXPECT_TRUE(spy.shown.isEmpty());
    // The folder already ends in a slash and the log path adds another, so the expected path has a
    // doubled slash before workstation.log.
    EXPECT_EQ(workstationLogPath(folder), folder + QStringLiteral("/workstation.log"));
    unsetenv("VORLEN_COMMON_APPDATA");
}

TEST_F(StartupTest, DataFolderThatCannotBeCreatedShowsTheBox)
{
    // A plain file named Vorlen stands where the parent directory should be, so creating
    // Vorlen/Personal fails and exactly one box follows.
    QFile blocker(dir_.filePath(QStringLiteral("Vorlen")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    BoxSpy spy;
    const QString folder = dir_.path() + QStringLiteral("/Vorlen/Personal/");
    EXPECT_FALSE(ensureDataFolder(folder, spy.box()));
    ASSERT_EQ(spy.shown.size(), 1);
    EXPECT_EQ(spy.shown.front(), QStringLiteral("Revuvidov Avuzu|") + dataFolderErrorText(folder));
    EXPECT_TRUE(spy.shown.front().contains(QStringLiteral("\"") + folder + QStringLiteral("\"")))
        << "the text names the folder";
}

TEST_F(StartupTest, DataFolderWithoutAccessNamesTheFolderGroupAndFix)
{
    const QString text = dataFolderAccessText(QStringLiteral("/var/lib/Vorlen/Personal/"), QStringLiteral("vorlen"),
                                              QStringLiteral("anna"));
    for (const char *part : {"\"/var/lib/Vorlen/Personal/\"", "группы \"vorlen\"", "sudo adduser anna vorlen",
                             "входит снова"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    EXPECT_FALSE(text.contains(QStringLiteral("AllUsers")));

    // Only the permission part is skipped for root; the text checks above still run.
    if (geteuid() == 0)
        GTEST_SKIP() << "root passes every permission test";
    const QString folder = dir_.filePath(QStringLiteral("locked"));
    // Mode 0500 lets the owner read but not write, so ensureDataFolder refuses the folder with one
    // box naming it; the chmod to 0700 afterwards lets QTemporaryDir remove it.
    ASSERT_EQ(mkdir(QFile::encodeName(folder).constData(), 0500), 0);
    BoxSpy spy;
    EXPECT_FALSE(ensureDataFolder(folder, spy.box()));
    ASSERT_EQ(spy.shown.size(), 1);
    EXPECT_TRUE(spy.shown.front().contains(QStringLiteral("Нет доступа к папке данных приложения \"") + folder));
    chmod(QFile::encodeName(folder).constData(), 0700);
}

TEST_F(StartupTest, SecondInstanceIsRefusedWithTheBox)
{
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()).constData(), 1);
    BoxSpy spy;
    Vorlen::Platform::SingleInstanceLock first;
    ASSERT_TRUE(ensureSingleInstance(first, spy.box()));
    EXPECT_TRUE(spy.shown.isEmpty());

    Vorlen::Platform::SingleInstanceLock second;
    // first still holds the lock on the same default path, so second is refused with one box.
    EXPECT_FALSE(ensureSingleInstance(second, spy.box()));
    EXPECT_EQ(spy.shown, QStringList{QStringLiteral("Revuvidov Avuzu|Приложение уже запущено!")});
    EXPECT_EQ(kFailedStartExitCode, -1);

    // A lock that cannot be tried for another reason does not stop the start.
    Vorlen::Platform::SingleInstanceLock broken(dir_.filePath(QStringLiteral("none/x.lock")).toStdString());
    int asked = 0;
    // The broken lock's folder does not exist, so trying it fails for another reason: the start
    // goes on, no box is added and the callback is not called.
    EXPECT_TRUE(ensureSingleInstance(broken, spy.box(), [&] { return ++asked > 0; }));
    EXPECT_EQ(spy.shown.size(), 1);
    EXPECT_EQ(asked, 0) << "the running instance is asked only when it holds the lock";

    // The running instance answered: the start ends without the box; it did not: the box.
    Vorlen::Platform::SingleInstanceLock third;
    // third is refused because first still holds the lock; the callback returning true means the
    // running instance answered, so no box is added.
    EXPECT_FALSE(ensureSingleInstance(third, spy.box(), [&] { return ++asked > 0; }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(spy.shown.size(), 1);
    // A callback returning false adds the box, which brings the count to 2.
    EXPECT_FALSE(ensureSingleInstance(third, spy.box(), [&] { ++asked; return false; }));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(spy.shown.size(), 2);
}

TEST_F(StartupTest, FolderSharedOnlyForAdministrator)
{
    const struct {
        const char *admin;
        bool shared;
    } cases[] = {{"0", false}, {"1", true}};
    for (const auto &c : cases) {
        const QString folder = dir_.filePath(QString::fromLatin1(c.admin));
        ASSERT_EQ(mkdir(QFile::encodeName(folder).constData(), 0700), 0);
        // VORLEN_FORCE_ADMIN decides the administrator check: with 1 the folder gets the
        // set-group-id bit, with 0 it stays without it.
        setenv("VORLEN_FORCE_ADMIN", c.admin, 1);
        grantDataFolderAccess(folder);
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ((st.st_mode & S_ISGID) != 0, c.shared) << c.admin;
    }
    unsetenv("VORLEN_FORCE_ADMIN");
}

TEST_F(StartupTest, GuiDebugSendsQtMessagesToLogTxt)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    {
        QFile old(QStringLiteral("log.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("from an earlier run\n");
    }

    // With debug off, the log.txt left from an earlier run stays in place.
    installGuiDebug(false);
    EXPECT_TRUE(QFile::exists(QStringLiteral("log.txt"))) << "off: nothing touched";

    // With debug on, the old log.txt is removed at once, and each later Qt message is appended to
    // a new one as a line with a time stamp.
    installGuiDebug(true);
    EXPECT_FALSE(QFile::exists(QStringLiteral("log.txt"))) << "emptied at start";
    qDebug("MainWindow::showTrayMessage");
    qWarning("второе сообщение");
    // Once the handler is reset, messages no longer reach the file, so it holds two lines and a
    // final newline, which split turns into a third, empty part.
    qInstallMessageHandler(nullptr);
    qDebug("after the handler is gone");

    QFile file(QStringLiteral("log.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << text.toStdString();
    EXPECT_TRUE(lines[2].isEmpty());
    // A line is a ctime-style stamp (weekday, month, day, time, year), then " - " and the message,
    // which is captured.
    const QRegularExpression line(QStringLiteral(R"(^\w{3} \w{3} +\d{1,2} \d\d:\d\d:\d\d \d{4} - (.*)$)"));
    EXPECT_EQ(line.match(lines[0]).captured(1), QStringLiteral("MainWindow::showTrayMessage")) << lines[0].toStdString();
    EXPECT_EQ(line.match(lines[1]).captured(1), QStringLiteral("второе сообщение")) << lines[1].toStdString();
    QDir::setCurrent(previous);
}

TEST_F(StartupTest, ApplicationKeepsRunningWithoutWindows)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    prepareApplication(*app);
    // prepareApplication turns off quitting when the last window closes and sets the Fusion style.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    ASSERT_NE(QApplication::style(), nullptr);
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

// Qt's standard buttons and dialogs speak the user's language; a locale Qt has no
// translation for, English and "C" included, gets the program's Russian.
struct TranslationCase {
    const char *locale;
    const char *cancel;
};

class QtTranslationTest : public ::testing::TestWithParam<TranslationCase> {};

TEST_P(QtTranslationTest, StandardTextsFollowTheLocale)
{
    const TranslationCase c = GetParam();
    // This first check shows that no translator is left from an earlier case.
    ASSERT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    QTranslator *translator = installQtTranslations(*QCoreApplication::instance(), QLocale(QString::fromLatin1(c.locale)));
    ASSERT_NE(translator, nullptr) << "Qt translations missing (package qt6-translations-l10n)";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel)) << c.locale;
    // The translator is removed and deleted so the next locale starts again from the untranslated
    // text.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

// C, en_US and ru_RU all expect the same Russian text; de_DE is the only case that gets another
// language.
INSTANTIATE_TEST_SUITE_P(Locales, QtTranslationTest,
                         ::testing::Values(TranslationCase{"C", "Отмена"}, TranslationCase{"en_US", "Отмена"},
                                           TranslationCase{"ru_RU", "Отмена"}, TranslationCase{"de_DE", "Abbrechen"}));

} // namespace
