// The check of the "[hash]" list: key forms, result codes, section boundaries, line ends.
#include "IntegrityChecker.h"
#include "IntegrityFixture.h"
#include "GostDigestKernel.h"
#include "GostFileDigest.h"
#include "TestSupport.h"

#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test writes its own settings file through check(), so cases within one test overwrite
// config.ini in turn and every checker reads only the latest text.
class IntegrityCheckerTest : public IntegrityFixture {
protected:
    // Writes the given text as config.ini, runs one checker over the fixture's program folder and
    // returns its results, which follow the order of the list.
    IntegrityResults check(const QByteArray &config)
    {
        write("config.ini", config);
        IntegrityChecker checker(configPath());
        checker.check(programFolder());
        return checker.results();
    }
};

TEST_F(IntegrityCheckerTest, ReportsEachListedFileInOrder)
{
    // A FIFO with no writer: opening it for reading would block, so this entry has to be decided
    // without reading its contents.
    ASSERT_EQ(mkfifo(path("program/pipe").c_str(), 0600), 0);
    // The link points at itself, so resolving it fails and the checker cannot tell whether a file
    // is there at all.
    ASSERT_EQ(symlink(path("program/loop").c_str(), path("program/loop").c_str()), 0);
    const QByteArray config = QByteArray()
        + "[MAIN]\ndb=/x/sm.db\n"
        + "[hash]\n"
        + "/a.bin=" + AbcDigest + "\n"
        + "/bin/empty=" + EmptyDigestTwoDigits + "\n"   // two digits for a small byte: differs
        + "a.bin=" + AbcDigest + "\n"                    // appended unchanged: "programa.bin"
        + "%DRIVER%\\x.sys=" + AbcDigest + "\n"
        + "%DRIVER%\\missing.sys=" + AbcDigest + "\n"
        + "\n"                                           // empty lines are skipped
        + "/sub=" + AbcDigest + "\n"                     // a folder has no checksum
        + "/pipe=" + AbcDigest + "\n"                    // nor a pipe (and must not block)
        + "/../outside.bin=" + AbcDigest + "\n"          // climbs out of the program folder
        + "/loop=" + AbcDigest + "\n"                    // existence cannot be tested
        + "/absent=\n"                                   // missing even without a reference
        + "/bin/empty=\n"                                // no reference: not reported
        + "/a.bin=" + AbcDigest + "x\n"
        + "/a.bin=a=b\n";                                // value after the first "="
    // There is one result per listed entry that has a reference value, in list order, and each key
    // is kept exactly as written. Each of the three /a.bin entries gets its own result. The second
    // /bin/empty= entry is dropped, while /absent= still yields NotFound.
    const IntegrityResults expected = {
        {"/a.bin", IntegrityMatch},
        {"/bin/empty", IntegrityMismatch},
        {"a.bin", IntegrityNotFound},
        {"%DRIVER%\\x.sys", IntegrityMatch},
        {"%DRIVER%\\missing.sys", IntegrityNotFound},
        {"/sub", IntegrityUnreadable},
        {"/pipe", IntegrityUnreadable},
        {"/../outside.bin", IntegrityUnreadable},
        {"/loop", IntegrityUnreadable},
        {"/absent", IntegrityNotFound},
        {"/a.bin", IntegrityMismatch},
        {"/a.bin", IntegrityMismatch},
    };
    EXPECT_EQ(check(config), expected);
}

TEST_F(IntegrityCheckerTest, OnlyHashSectionsAreRead)
{
    // Each case carries its name into the failure message. An empty expected list means no entry
    // was read at all.
    const struct {
        const char *name;
        QByteArray config;
        IntegrityResults expected;
    } cases[] = {
        {"EndedByAnotherHeader",
         "[hash]\n/a.bin=" + AbcDigest + "\n[other]\n/bin/empty=zz\n", {{"/a.bin", IntegrityMatch}}},
        {"EndedByLineWithoutEquals", "[hash]\n/a.bin=zz\nplain line\n/bin/empty=zz\n", {{"/a.bin", IntegrityMismatch}}},
        {"SecondHashSection", "[hash]\n/a.bin=zz\n[x]\n/bin/empty=zz\n[hash]\n/bin/empty=" + EmptyDigest + "\n",
         {{"/a.bin", IntegrityMismatch}, {"/bin/empty", IntegrityMatch}}},
        {"HashHeaderRightAfterEntries", "[hash]\n/a.bin=zz\n[hash]\n/bin/empty=zz\n",
         {{"/a.bin", IntegrityMismatch}, {"/bin/empty", IntegrityMismatch}}},
        {"LastLineWithoutLineBreak", "[hash]\n/a.bin=zz\n/bin/empty=" + EmptyDigest,
         {{"/a.bin", IntegrityMismatch}, {"/bin/empty", IntegrityMatch}}},
        {"WindowsLineEnds", "[MAIN]\r\n[hash]\r\n/a.bin=" + AbcDigest + "\r\n",
         {{"/a.bin", IntegrityMatch}}},
        {"HeaderInOtherCase", "[HASH]\n/a.bin=zz\n", {}},
        {"HeaderWithBlank", "[hash] \n/a.bin=zz\n", {}},
        {"NoEntries", "[hash]\n", {}},
        {"EntriesWithoutValues", "[hash]\n/a.bin=\n", {}},
        {"KeysAreLiteral", "[hash]\n /a.bin=zz\n", {{" /a.bin", IntegrityNotFound}}},
    };
    // check() rewrites config.ini for every case, so no case sees another case's settings.
    for (const auto &c : cases)
        EXPECT_EQ(check(c.config), c.expected) << c.name;
}

// Neither checker here has a config.ini written. In the first, the missing folder is reported
// under its own path, so the folder is tested before the settings file is looked for. In the
// second, the missing settings file is reported under its path with NotFound.
TEST_F(IntegrityCheckerTest, MissingProgramFolderOrSettingsFileEndsTheCheck)
{
    IntegrityChecker noFolder(configPath());
    noFolder.check(path("nowhere"));
    EXPECT_EQ(noFolder.results(), (IntegrityResults{{path("nowhere"), IntegrityFolderNotFound}}));

    IntegrityChecker noConfig(configPath());
    noConfig.check(programFolder());
    EXPECT_EQ(noConfig.results(), (IntegrityResults{{configPath(), IntegrityNotFound}}));
}

TEST_F(IntegrityCheckerTest, UnreadableFileCannotBeChecksummed)
{
    // Root ignores permission bits, so it would read the file and the expected Unreadable result
    // could not happen.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    // Mode 0 leaves the file present but unopenable for a normal user, which gives Unreadable
    // rather than NotFound.
    ASSERT_EQ(chmod(path("program/a.bin").c_str(), 0), 0);
    EXPECT_EQ(check("[hash]\n/a.bin=" + AbcDigest + "\n"),
              (IntegrityResults{{"/a.bin", IntegrityUnreadable}}));
}

TEST_F(IntegrityCheckerTest, ReadsButNeverWritesListedFiles)
{
    // Both entries mismatch, and one climbs out of the program folder; the file outside must stay
    // untouched even though it is listed.
    const QByteArray config = "[hash]\n/a.bin=zz\n/../outside.bin=zz\n";
    write("config.ini", config);
    struct stat before {};
    ASSERT_EQ(stat(path("outside.bin").c_str(), &before), 0);
    IntegrityChecker checker(configPath());
    checker.check(programFolder());
    struct stat after {};
    ASSERT_EQ(stat(path("outside.bin").c_str(), &after), 0);
    // The outside file's modification time (nanosecond part) and size, and the settings text byte
    // for byte, must all be as they were before the check.
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(VorlenTest::readWholeFile(root.filePath(QStringLiteral("config.ini"))), config.toStdString());
}

// Many files of different sizes between entries decided without reading: the same results,
// in list order, whatever the thread count and the cipher kernel.
TEST_F(IntegrityCheckerTest, PoolGivesTheSameResultsOnAnyThreadCountAndKernel)
{
    using namespace Vorlen::Core::AuthenticationServer;
    // Each file is i * 4099 + (i % 7) * 70000 bytes of one letter; for i = 8 that is 32792 + 70000
    // = 102792 bytes of 'i'. Each reference comes from fileDigestText on the written file. Every
    // file with i % 3 == 1 gets a trailing "0" on its reference, so it mismatches.
    QByteArray config = "[hash]\n";
    IntegrityResults expected;
    for (int i = 0; i < 41; ++i) {
        const QByteArray name = "/bin/f" + QByteArray::number(i);
        write(("program" + name).constData(), QByteArray(i * 4099 + (i % 7) * 70000, static_cast<char>('a' + i % 26)));
        const std::string digest = fileDigestText(path(("program" + name).constData()));
        ASSERT_FALSE(digest.empty());
        const bool changed = i % 3 == 1;
        config += name + "=" + QByteArray::fromStdString(digest) + (changed ? "0" : "") + "\n";
        expected.append({name.toStdString(), changed ? IntegrityMismatch : IntegrityMatch});
        // For i = 5, 15, 25 and 35, a missing file and the folder /sub are inserted between
        // entries that need hashing; the checker decides both without reading.
        if (i % 10 == 5) {
            config += "/absent" + QByteArray::number(i) + "=zz\n/sub=zz\n";
            expected.append({"/absent" + std::to_string(i), IntegrityNotFound});
            expected.append({"/sub", IntegrityUnreadable});
        }
    }
    write("config.ini", config);
    // The references were computed before any kernel was forced. Every kernel the CPU can run must
    // give the same results with each thread count.
    for (GostDigestKernel kernel : {GostDigestKernel::Scalar, GostDigestKernel::Avx2, GostDigestKernel::Avx512Vbmi}) {
        if (!gostForceDigestKernel(kernel))
            continue; // the CPU cannot run it (the GOST kernel tests say so)
        for (unsigned threads : {1u, 2u, 3u, 0u}) {
            IntegrityChecker checker(configPath(), threads);
            checker.check(programFolder());
            EXPECT_EQ(checker.results(), expected) << gostDigestKernelName(kernel) << ", threads " << threads;
        }
    }
    // Clears the forced kernel so that later tests do not run on the last one chosen here.
    gostForceDigestKernel(std::nullopt);
}

// A cancelled check stops early; what it reports is the start of the full results.
TEST_F(IntegrityCheckerTest, CancelledCheckReportsAPrefix)
{
    // /absent comes first and is decided without reading. The 24 files of 300000 bytes with
    // reference zz all need hashing and all mismatch, giving 25 results in the full run.
    QByteArray config = "[hash]\n/absent=zz\n";
    for (int i = 0; i < 24; ++i) {
        const QByteArray name = "/bin/c" + QByteArray::number(i);
        write(("program" + name).constData(), QByteArray(300000, 'x'));
        config += name + "=zz\n";
    }
    write("config.ini", config);
    IntegrityChecker full(configPath());
    full.check(programFolder());
    ASSERT_EQ(full.results().size(), 25);

    IntegrityChecker atOnce(configPath(), 2);
    // A callback that asks for cancellation at once still leaves the first entry's result, since
    // that entry needs no reading.
    atOnce.check(programFolder(), [] { return true; });
    EXPECT_EQ(atOnce.results(), (IntegrityResults{{"/absent", IntegrityNotFound}}));

    for (int after : {1, 3, 8}) {
        int polls = 0;
        IntegrityChecker checker(configPath(), 2);
        // Cancels once the callback has been polled more than after times. Whatever is reported
        // must equal the same number of leading results from the full run.
        checker.check(programFolder(), [&] { return ++polls > after; });
        const IntegrityResults got = checker.results();
        ASSERT_GE(got.size(), 1) << after;
        EXPECT_EQ(got, full.results().mid(0, got.size())) << after;
    }
}

// Runs the vorlen-hashlist tool on the program folder; with --section it prints the [hash] header.
// Its output, fed back to check(), must match every entry. For the empty file it prints
// EmptyDigest, the form the checker accepts.
TEST_F(IntegrityCheckerTest, HashListToolWritesWhatTheCheckAccepts)
{
    QProcess tool;
    tool.start(VorlenTest::binDir() + QStringLiteral("/vorlen-hashlist"),
               {QStringLiteral("--section"), QString::fromStdString(programFolder()), QStringLiteral("/a.bin"),
                QStringLiteral("/bin/empty"), QStringLiteral("%DRIVER%\\x.sys")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QByteArray out = tool.readAllStandardOutput();
    EXPECT_EQ(out, "[hash]\n/a.bin=" + AbcDigest + "\n/bin/empty="
                       + EmptyDigest + "\n%DRIVER%\\x.sys=" + AbcDigest + "\n");
    EXPECT_EQ(check(out), (IntegrityResults{{"/a.bin", IntegrityMatch}, {"/bin/empty", IntegrityMatch}, {"%DRIVER%\\x.sys", IntegrityMatch}}));

    // Keys it cannot vouch for are refused on stderr, the others still printed.
    tool.start(VorlenTest::binDir() + QStringLiteral("/vorlen-hashlist"),
               {QString::fromStdString(programFolder()), QStringLiteral("/../outside.bin"), QStringLiteral("/absent"),
                QStringLiteral("/sub"), QStringLiteral("/a=b"), QStringLiteral("/a.bin")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    // The refused keys make the exit code 1: the one outside the folder, the missing file, the
    // folder, and the key containing "=" (which the checker would split at its first "="). They
    // give four stderr lines, while /a.bin is still printed, here without a header.
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_EQ(tool.readAllStandardOutput(), "/a.bin=" + AbcDigest + "\n");
    EXPECT_EQ(tool.readAllStandardError().count('\n'), 4);
}

} // namespace
