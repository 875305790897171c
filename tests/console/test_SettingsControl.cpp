/*
 * Tests the settings reader over a config.ini in a temporary folder, and the USB filter switch
 * kept in a file-backed registry tree. Each SettingsControl is built on a folder, reads
 * config.ini, and keeps those values until reload(). A missing, unreadable or malformed file
 * yields the defaults that expectDefaults checks. Table cases write each text into its own
 * numbered folder through folderWith. The USB filter tests point VORLEN_REGISTRY_ROOT at a folder
 * under the temporary directory before any SettingsControl is built and unset it after each test,
 * so registry reads and writes land in files the test can inspect.
 */
#include "SettingsControl.h"

#include "RegistryTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

class SettingsControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every helper writes under dir_, so a temporary folder that failed stops the test before
        // anything is written.
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path() + QLatin1Char('/');
    }

    void writeConfig(const QByteArray &text) const { writeConfigIn(folder_, text); }

    static void writeConfigIn(const QString &folder, const QByteArray &text)
    {
        QFile f(folder + QStringLiteral("config.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(text), text.size());
    }

    // A new folder holding a config.ini with this text. Table cases each get their own:
    // the INI reader caches a file it has read and may not notice a rewrite of the same
    // size within the same millisecond.
    QString folderWith(const QByteArray &text)
    {
        // cases_ is incremented first, so the folders are case1/, case2/ and so on, each ending in
        // a slash like folder_.
        const QString folder = dir_.filePath(QStringLiteral("case%1/").arg(++cases_));
        EXPECT_TRUE(QDir().mkpath(folder));
        writeConfigIn(folder, text);
        return folder;
    }

    QTemporaryDir dir_;
    QString folder_; // with trailing "/"
    int cases_ = 0;
};

void expectDefaults(const SettingsControl &s, const QString &folderWithSlash)
{
    // The default database lies in the folder joined with a slash; the other defaults are level
    // info, a 10000 tray timeout, debug off and qml/base.
    EXPECT_EQ(s.dbPath(), folderWithSlash + QStringLiteral("sm.db"));
    EXPECT_EQ(s.logLevel(), QStringLiteral("info"));
    EXPECT_EQ(s.systrayTimeout(), 10000u);
    EXPECT_FALSE(s.guiDebug());
    EXPECT_EQ(s.qmlSubfolder(), QStringLiteral("qml/base"));
    EXPECT_FALSE(s.hasGroup(QStringLiteral("hash")));
}

TEST_F(SettingsControlTest, MissingFileGivesDefaultsAndFolderRulesJoinWithSlash)
{
    const QString bare = dir_.path();
    const struct {
        QString given;
        QString config;
        QString withSlash;
    } cases[] = {
        {bare + QLatin1Char('/'), bare + QStringLiteral("/config.ini"), bare + QLatin1Char('/')},
        {bare, bare + QStringLiteral("/config.ini"), bare + QLatin1Char('/')},
        // A backslash is an ordinary file-name character here, not a separator.
        {bare + QStringLiteral("/x\\"), bare + QStringLiteral("/x\\/config.ini"), bare + QStringLiteral("/x\\/")},
    };
    for (const auto &c : cases) {
        SettingsControl s(c.given);
        // folder() returns the argument unchanged, while configPath and folderWithSeparator add a
        // slash only when the text does not already end in one.
        EXPECT_EQ(s.folder(), c.given);
        EXPECT_EQ(s.configPath(), c.config);
        EXPECT_EQ(s.folderWithSeparator(), c.withSlash);
        expectDefaults(s, c.withSlash);
    }
    // Building a SettingsControl on a folder without config.ini must create neither that file nor
    // any other.
    EXPECT_TRUE(QDir(bare).entryList(QDir::Files).isEmpty()) << "nothing is written";
}

TEST_F(SettingsControlTest, ReadsEveryKeyAsWritten)
{
    // Keys are read only from their own groups: the db key under [other] must not replace the MAIN
    // value, and the value Debug keeps its case.
    writeConfig("[MAIN]\n"
                "db=/srv/vorlen/other.db\n"
                "systray_timeout=2500\n"
                "gui_debug=true\n"
                "qml_subfolder=qml/alt\n"
                "[log]\n"
                "log_level=Debug\n"
                "[other]\n"
                "db=/ignored.db\n");
    SettingsControl s(folder_);
    EXPECT_EQ(s.dbPath(), QStringLiteral("/srv/vorlen/other.db"));
    EXPECT_EQ(s.systrayTimeout(), 2500u);
    EXPECT_TRUE(s.guiDebug());
    EXPECT_EQ(s.qmlSubfolder(), QStringLiteral("qml/alt"));
    EXPECT_EQ(s.logLevel(), QStringLiteral("Debug"));
}

TEST_F(SettingsControlTest, ValueConversions)
{
    // Each text goes into both keys. gui_debug is false only for empty, 0 and false in any case,
    // and true for any other text. systray_timeout takes the text only as a whole unsigned 32-bit
    // number, so -5, 12x and 4294967296, one past the maximum, all give 0.
    const struct {
        const char *text;
        bool guiDebug;
        std::uint32_t timeout;
    } cases[] = {
        {"FALSE", false, 0},  {"false", false, 0}, {"0", false, 0},         {"", false, 0},
        {"yes", true, 0},     {"1", true, 1},      {"abc", true, 0},        {"-5", true, 0},
        {"4294967295", true, 4294967295u},        {"4294967296", true, 0}, {"12x", true, 0},
    };
    for (const auto &c : cases) {
        SettingsControl s(folderWith(QByteArray("[MAIN]\ngui_debug=") + c.text + "\nsystray_timeout=" + c.text + "\n"));
        EXPECT_EQ(s.guiDebug(), c.guiDebug) << c.text;
        EXPECT_EQ(s.systrayTimeout(), c.timeout) << c.text;
    }
}

TEST_F(SettingsControlTest, HashGroupNameIsCaseSensitive)
{
    const struct {
        const char *text;
        bool hasHash;
    } cases[] = {
        {"[hash]\nfile=abc\n", true},
        {"[Hash]\nfile=abc\n", false},
        {"[HASH]\nfile=abc\n", false},
        {"[MAIN]\nhash=1\n", false},
        {"[hash]\n", false}, // an empty group is not listed by the reader
    };
    for (const auto &c : cases) {
        SettingsControl s(folderWith(c.text));
        // hasGroup compares the group name exactly, and a group with no keys does not count as
        // present.
        EXPECT_EQ(s.hasGroup(QStringLiteral("hash")), c.hasHash) << c.text;
    }
}

TEST_F(SettingsControlTest, BadFilesGiveDefaults)
{
    // (i * 131 + 7) & 0xff with an odd factor runs through all 256 byte values, NUL and bytes that
    // are not valid UTF-8 among them.
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 131 + 7) & 0xff));
    // Besides the garbage, a serialized variant in place of a path, and a file with a byte-order
    // mark and broken section and key lines, must each fall back to every default.
    for (const QByteArray &text : {garbage, QByteArray("[MAIN]\ndb=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\xff)\n"),
                                   QByteArray("\xef\xbb\xbf[MAIN\nsystray_timeout\n=\n[[[\n")}) {
        const QString folder = folderWith(text);
        SettingsControl s(folder);
        expectDefaults(s, folder);
    }

    // A config.ini that cannot be read at all.
    QFile::remove(folder_ + QStringLiteral("config.ini"));
    // A directory named config.ini exists but cannot be read as a file; the reader must treat it
    // like a missing file.
    ASSERT_TRUE(QDir(folder_).mkdir(QStringLiteral("config.ini")));
    SettingsControl s(folder_);
    expectDefaults(s, folder_);
}

TEST_F(SettingsControlTest, ListValueKeepsItsText)
{
    // The INI reader reads a comma-separated value as a list; dbPath must still return the text as
    // written.
    writeConfig("[MAIN]\ndb=/data/a,b.db\n");
    SettingsControl s(folder_);
    EXPECT_EQ(s.dbPath(), QStringLiteral("/data/a,b.db"));
}

TEST_F(SettingsControlTest, ReloadSeesTheEditedFile)
{
    writeConfig("[MAIN]\nsystray_timeout=100\n");
    SettingsControl s(folder_);
    ASSERT_EQ(s.systrayTimeout(), 100u);
    ASSERT_FALSE(s.hasGroup(QStringLiteral("hash")));

    writeConfig("[MAIN]\nsystray_timeout=20000\ndb=/x/new.db\n[hash]\n%PROGRAM%/a.exe=00\n");
    // The edit is not seen until reload(); the values read by the constructor stay.
    EXPECT_EQ(s.systrayTimeout(), 100u) << "values change only on reload";
    s.reload();
    EXPECT_EQ(s.systrayTimeout(), 20000u);
    EXPECT_EQ(s.dbPath(), QStringLiteral("/x/new.db"));
    EXPECT_TRUE(s.hasGroup(QStringLiteral("hash")));

    // Reloading with the file gone returns every value to its default, not to the last values
    // read.
    QFile::remove(folder_ + QStringLiteral("config.ini"));
    s.reload();
    expectDefaults(s, folder_);
}

// A worker reads while the GUI thread reloads: every value seen is one of the two written,
// and the group list is never taken while a reload has the reader inside a group.
TEST_F(SettingsControlTest, GettersDuringReloadSeeWholeValues)
{
    const QString a = QStringLiteral("/first/path/of/some/length/sm.db");
    const QString b = QStringLiteral("/second/path/sm.db");
    writeConfig("[MAIN]\ndb=" + a.toUtf8() + "\n[hash]\nx=1\n");
    SettingsControl s(folder_);

    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    // The reader thread calls dbPath and hasGroup without pause while the main thread rewrites and
    // reloads 200 times, alternating two paths of different lengths. Any path that is neither of
    // the two, and any moment when hash is missing, counts as bad.
    std::thread reader([&] {
        while (!done.load()) {
            const QString db = s.dbPath();
            if (db != a && db != b)
                ++bad;
            if (!s.hasGroup(QStringLiteral("hash")))
                ++bad;
        }
    });
    for (int i = 0; i < 200; ++i) {
        writeConfig("[MAIN]\ndb=" + (i % 2 ? a : b).toUtf8() + "\n[hash]\nx=" + QByteArray::number(i) + "\n");
        s.reload();
    }
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

class UsbFilterTest : public SettingsControlTest {
protected:
    void SetUp() override
    {
        SettingsControlTest::SetUp();
        // The root must be set before a SettingsControl touches the registry, which is why it is
        // set here in SetUp; overwrite 1 replaces any value left in the environment.
        setenv("VORLEN_REGISTRY_ROOT", QFile::encodeName(dir_.filePath(QStringLiteral("registry"))).constData(), 1);
    }
    void TearDown() override { unsetenv("VORLEN_REGISTRY_ROOT"); }

    static bool stored(std::uint8_t &byte)
    {
        return Vorlen::Platform::regReadByte(Vorlen::Platform::RegistryRoot::Users, kKey, "filter", byte);
    }
    static void store(const QByteArray &bytes, const QString &registry)
    {
        // store writes the value file straight into the tree under HKEY_USERS, bypassing the
        // registry functions, so any byte count can be planted.
        QFile f(registry + QStringLiteral("/HKEY_USERS/.DEFAULT/Software/Halvadorn/Vorlen/Filter/filter"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static bool createKey()
    {
        return Vorlen::Platform::regCreateKeyPath(Vorlen::Platform::RegistryRoot::Users, kKey);
    }

    static inline const std::string kKey = ".DEFAULT\\Software\\Halvadorn\\Vorlen\\Filter";
};

TEST_F(UsbFilterTest, StateReadAndRepaired)
{
    const QString registry = dir_.filePath(QStringLiteral("registry"));
    const struct {
        const char *what;
        QByteArray value; // empty: no value file
        bool enabled;
        int storedAfter;  // -1: no readable value
    } cases[] = {
        {"no value", QByteArray(), false, 2},
        {"on", QByteArray(1, 1), true, 1},
        {"off", QByteArray(1, 2), false, 2},
        {"other byte", QByteArray(1, 5), false, 5},
        {"two bytes", QByteArray(2, 1), false, 2},
    };
    // Each case starts from a fresh key. Only a single byte 1 reads as enabled. A missing value or
    // a two-byte value is rewritten as 2, while a single other byte such as 5 reads as off and is
    // left as it was.
    for (const auto &c : cases) {
        QDir(registry).removeRecursively();
        ASSERT_TRUE(createKey());
        if (!c.value.isEmpty())
            store(c.value, registry);
        SettingsControl s(folder_);
        // The filter counts as installed once the key exists, whatever its value holds.
        EXPECT_TRUE(s.usbFilterInstalled()) << c.what;
        EXPECT_EQ(s.usbFilterEnabled(), c.enabled) << c.what;
        std::uint8_t byte = 0;
        ASSERT_TRUE(stored(byte)) << c.what;
        EXPECT_EQ(byte, c.storedAfter) << c.what;
    }
}

TEST_F(UsbFilterTest, SwitchWritesOneAndTwo)
{
    SettingsControl s(folder_);
    // The installed state is checked on each call, so the key created afterwards is seen by the
    // same object.
    EXPECT_FALSE(s.usbFilterInstalled());
    ASSERT_TRUE(createKey());
    store(QByteArray(1, 5), dir_.filePath(QStringLiteral("registry")));
    ASSERT_TRUE(s.usbFilterInstalled());

    std::uint8_t byte = 0;
    // Switching on writes byte 1 over the planted 5, and switching off writes byte 2.
    s.setUsbFilterEnabled(!s.usbFilterEnabled());
    ASSERT_TRUE(stored(byte));
    EXPECT_EQ(byte, 1);
    EXPECT_TRUE(s.usbFilterEnabled());
    s.setUsbFilterEnabled(!s.usbFilterEnabled());
    ASSERT_TRUE(stored(byte));
    EXPECT_EQ(byte, 2);
    EXPECT_FALSE(s.usbFilterEnabled());
}

TEST_F(UsbFilterTest, AskingWithoutKeyCreatesItSwitchedOff)
{
    SettingsControl s(folder_);
    ASSERT_FALSE(s.usbFilterInstalled());
    // Asking whether the filter is enabled creates the missing key with the value 2, so the next
    // installed check is true.
    EXPECT_FALSE(s.usbFilterEnabled());
    EXPECT_TRUE(s.usbFilterInstalled());
    std::uint8_t byte = 0;
    ASSERT_TRUE(stored(byte));
    EXPECT_EQ(byte, 2);
}

} // namespace
