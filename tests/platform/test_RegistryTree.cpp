/*
 * Checks a registry emulation kept as a directory tree. Its root comes from VORLEN_REGISTRY_ROOT,
 * and each root is a top folder such as HKEY_USERS. Keys are folders and values are files holding
 * the raw bytes. The tests create key paths with either separator and write and read one-byte
 * values. They also check that the stored length decides a read, that names which would step out
 * of the tree are refused, and that creation fails where a value file sits on the path.
 */
#include "RegistryTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Vorlen::Platform;

namespace {

class RegistryTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.filePath(QStringLiteral("registry"));
        // Each test points the registry at its own temporary folder, and TearDown removes the
        // variable again.
        setenv("VORLEN_REGISTRY_ROOT", QFile::encodeName(root_).constData(), 1);
    }
    void TearDown() override { unsetenv("VORLEN_REGISTRY_ROOT"); }

    // This maps a key path, using "/" separators, to its folder under the HKEY_USERS root used by
    // RegistryRoot::Users.
    QString valueFile(const QString &relative) const { return root_ + QStringLiteral("/HKEY_USERS/") + relative; }

    // This writes value bytes directly into the file, bypassing the API, so reads can be tested
    // against lengths the API would not write.
    void writeRaw(const QString &relative, const QByteArray &bytes) const
    {
        QFile f(valueFile(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir dir_;
    QString root_;
};

// The key path uses backslash separators, and each one becomes a directory level.
const std::string kKey = ".DEFAULT\\Software\\Halvadorn\\Vorlen\\Filter";

TEST_F(RegistryTreeTest, CreatesWholePathAndEveryParent)
{
    EXPECT_FALSE(regKeyExists(RegistryRoot::Users, kKey));
    ASSERT_TRUE(regCreateKeyPath(RegistryRoot::Users, kKey));
    EXPECT_TRUE(regKeyExists(RegistryRoot::Users, kKey));
    EXPECT_TRUE(regKeyExists(RegistryRoot::Users, ".DEFAULT\\Software"));
    EXPECT_TRUE(QDir(valueFile(QStringLiteral(".DEFAULT/Software/Halvadorn/Vorlen/Filter"))).exists());
    // The LocalMachine root is a separate tree, so a key created under Users does not appear
    // there.
    EXPECT_FALSE(regKeyExists(RegistryRoot::LocalMachine, kKey));
    // Creating an existing path again is no error; a forward slash also separates keys.
    EXPECT_TRUE(regCreateKeyPath(RegistryRoot::Users, kKey));
    EXPECT_TRUE(regCreateKeyPath(RegistryRoot::Users, ".DEFAULT/Software\\Other"));
    EXPECT_TRUE(regKeyExists(RegistryRoot::Users, ".DEFAULT\\Software\\Other"));
}

TEST_F(RegistryTreeTest, WriteAndReadOneByte)
{
    std::uint8_t byte = 0;
    EXPECT_FALSE(regWriteByte(RegistryRoot::Users, kKey, "filter", 1)) << "key missing";
    EXPECT_FALSE(regReadByte(RegistryRoot::Users, kKey, "filter", byte));

    ASSERT_TRUE(regCreateKeyPath(RegistryRoot::Users, kKey));
    EXPECT_FALSE(regReadByte(RegistryRoot::Users, kKey, "filter", byte)) << "value missing";
    // The values include 0 and 0xff, so the byte is checked at both ends of its range.
    for (std::uint8_t value : {std::uint8_t(1), std::uint8_t(2), std::uint8_t(0), std::uint8_t(0xff)}) {
        ASSERT_TRUE(regWriteByte(RegistryRoot::Users, kKey, "filter", value));
        // The byte is preset to a value different from each one written, so only a real read can
        // make the check pass.
        byte = 0x55;
        ASSERT_TRUE(regReadByte(RegistryRoot::Users, kKey, "filter", byte));
        EXPECT_EQ(byte, value);
    }
    // The value is the raw byte, and the write leaves no helper file behind.
    const QString keyDir = valueFile(QStringLiteral(".DEFAULT/Software/Halvadorn/Vorlen/Filter"));
    // QDir::Hidden also lists dot files, so a leftover temporary file from the write would show up
    // here.
    EXPECT_EQ(QDir(keyDir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("filter")});
    QFile f(keyDir + QStringLiteral("/filter"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(1, char(0xff)));
}

TEST_F(RegistryTreeTest, ValueLengthDecidesTheRead)
{
    ASSERT_TRUE(regCreateKeyPath(RegistryRoot::Users, "K"));
    const struct {
        QByteArray stored;
        bool ok;
        std::uint8_t expected;
    } cases[] = {
        {QByteArray(1, char(5)), true, 5},
        {QByteArray(), true, 2},           // empty value: read succeeds, byte untouched
        {QByteArray("\x01\x01", 2), false, 2}, // longer than one byte
    };
    for (const auto &c : cases) {
        writeRaw(QStringLiteral("K/filter"), c.stored);
        // The byte starts at 2, so a read that does not assign leaves it visibly unchanged.
        std::uint8_t byte = 2;
        EXPECT_EQ(regReadByte(RegistryRoot::Users, "K", "filter", byte), c.ok) << c.stored.toHex().constData();
        EXPECT_EQ(byte, c.expected) << c.stored.toHex().constData();
    }
    // A sub-key is not a value.
    ASSERT_TRUE(regCreateKeyPath(RegistryRoot::Users, "K\\sub"));
    std::uint8_t byte = 2;
    // A sub-key is a folder, so reading it as a value fails.
    EXPECT_FALSE(regReadByte(RegistryRoot::Users, "K", "sub", byte));
}

TEST_F(RegistryTreeTest, NamesCannotLeaveTheTree)
{
    // Dot segments, empty segments and leading or trailing separators are all refused, both when
    // creating and when testing for existence.
    for (const std::string path : {"..", "a\\..\\..\\x", "a\\\\b", "\\a", "a\\", "a\\.\\b"}) {
        EXPECT_FALSE(regCreateKeyPath(RegistryRoot::Users, path)) << path;
        EXPECT_FALSE(regKeyExists(RegistryRoot::Users, path)) << path;
    }
    ASSERT_TRUE(regCreateKeyPath(RegistryRoot::Users, "a"));
    std::uint8_t byte = 0;
    // An empty name, a dot name or a name with a path step is refused as a value name.
    for (const std::string name : {"", ".", "..", "../escape"}) {
        EXPECT_FALSE(regWriteByte(RegistryRoot::Users, "a", name, 1)) << name;
        EXPECT_FALSE(regReadByte(RegistryRoot::Users, "a", name, byte)) << name;
    }
    // These two paths are where an escaping value or key would have landed.
    EXPECT_FALSE(QFile::exists(root_ + QStringLiteral("/HKEY_USERS/escape")));
    EXPECT_FALSE(QFile::exists(root_ + QStringLiteral("/x")));
}

TEST_F(RegistryTreeTest, CreateFailsWhereAFileBlocksThePath)
{
    ASSERT_TRUE(regCreateKeyPath(RegistryRoot::Users, "a"));
    writeRaw(QStringLiteral("a/b"), QByteArray(1, char(1))); // a value named b
    // The value file b stands where the folder for key b would go, so the path cannot be created
    // and b is not a key.
    EXPECT_FALSE(regCreateKeyPath(RegistryRoot::Users, "a\\b\\c"));
    EXPECT_FALSE(regKeyExists(RegistryRoot::Users, "a\\b"));
}

} // namespace
