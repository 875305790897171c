/*
 * Tests FileLogger against a fresh temporary folder per test, reading the written files back and
 * splitting them into lines. The tests cover how level names are parsed, the layout of a record,
 * which levels reach the file, and that every call is passed on to the next log, which
 * RecordingLog captures. They also cover appending to an existing file, rollover into a single
 * ".1" backup, a separate last record per thread, silent loss when the file cannot be opened, and
 * escaping of control characters in messages.
 */
#include "FileLogger.h"

#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace {

// Records every call passed on to it.
class RecordingLog : public ILog {
public:
    // Keeps each (level, message) pair in call order, so tests can count the calls passed on and
    // compare them by index.
    void toLog(int level, const std::string &message) override { calls.emplace_back(level, message); }
    std::vector<std::pair<int, std::string>> calls;
};

// Group 1 is the level name and group 2 is the message. The " $" tail means every written line
// ends in a space before its line feed, which is why returned records are compared with the line
// minus one character.
const QRegularExpression kLine(QStringLiteral(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d \[(TRACE|DEBUG|INFO|WARN|ERROR|FATAL)\] - (.*) $)"));

class FileLoggerTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before any logger is built when the temporary folder could
    // not be made.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // A name can be passed, so ThresholdDecidesWhatIsWritten gives each case its own file, and
    // ALoggerGoneStopsWritingItsFile uses two separate files.
    std::string path(const char *name = "workstation.log") const { return dir_.filePath(QLatin1String(name)).toStdString(); }
    std::string content(const std::string &file) const { return VorlenTest::readWholeFile(QString::fromStdString(file)); }

    // The file split into lines; each must end in a single line feed.
    QStringList lines(const std::string &file) const
    {
        const QString text = QString::fromUtf8(content(file));
        QStringList out = text.split(QLatin1Char('\n'));
        // The piece after the last line feed is empty only when the text ends in one; "a \nb \n"
        // splits into "a ", "b ", "", and an empty file gives [""], which becomes an empty list.
        EXPECT_TRUE(out.last().isEmpty()) << "file does not end in a line feed";
        out.removeLast();
        return out;
    }

    QTemporaryDir dir_;
};

TEST_F(FileLoggerTest, LevelNamesIgnoreCase)
{
    // Names match ignoring case; ALL and TRACE share 0, the rest step by 10000 up to OFF; any
    // other text, including "", " info" and "warning", gives -1.
    const struct {
        const char *name;
        int level;
    } cases[] = {
        {"ALL", 0},    {"trace", 0},     {"Debug", 10000}, {"info", 20000}, {"Info", 20000},
        {"WARN", 30000}, {"error", 40000}, {"Fatal", 50000}, {"off", 60000},  {"", -1},
        {"warning", -1}, {" info", -1},    {"verbose", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(logLevelFromName(QString::fromLatin1(c.name)), c.level) << c.name;
}

TEST_F(FileLoggerTest, RecordLayoutAndReturnedText)
{
    // With a null next log, nothing is passed on; the tests check only the file.
    FileLogger log(path(), LogTrace, nullptr);
    // toLogRecord returns the record it wrote, while toLog returns nothing; both write one line.
    const std::string record = log.toLogRecord(LogInfo, "abc");
    log.toLog(LogError, "second");

    const QStringList written = lines(path());
    ASSERT_EQ(written.size(), 2);
    const auto match = kLine.match(written[0]);
    ASSERT_TRUE(match.hasMatch()) << written[0].toStdString();
    EXPECT_EQ(match.captured(1), QStringLiteral("INFO"));
    EXPECT_EQ(match.captured(2), QStringLiteral("abc"));
    // Worked case: the file line "…[INFO] - abc " differs from the returned record only by its
    // trailing space.
    EXPECT_EQ(record, written[0].chopped(1).toStdString()) << "the written line without its trailing space";
    EXPECT_TRUE(record.ends_with("[INFO] - abc"));
    EXPECT_TRUE(log.lastRecord().ends_with("[ERROR] - second"));
    // Lines end in a bare line feed, never CR LF.
    EXPECT_EQ(content(path()).find('\r'), std::string::npos);
    EXPECT_EQ(log.fileName(), path());
}

TEST_F(FileLoggerTest, ThresholdDecidesWhatIsWritten)
{
    const struct {
        const char *threshold;
        int level;
        bool written;
    } cases[] = {
        {"warn", LogInfo, false},  {"Info", LogInfo, true},  {"info", LogDebug, false},
        {"TRACE", LogTrace, true}, {"OFF", LogFatal, false}, {"error", LogFatal, true},
        // An unknown name leaves the threshold unset: inherited, DEBUG and above written.
        {"loud", LogDebug, true},  {"loud", LogTrace, false},
    };
    for (const auto &c : cases) {
        // The threshold name plus the level number names the file, so the two "loud" cases, with
        // different levels, still write separate files.
        const std::string file = path(c.threshold) + std::to_string(c.level);
        RecordingLog next;
        {
            // "loud" gives -1 from logLevelFromName; the case comment above states the threshold
            // it leads to.
            FileLogger log(file, logLevelFromName(QString::fromLatin1(c.threshold)), &next);
            const std::string record = log.toLogRecord(c.level, "message");
            EXPECT_EQ(!record.empty(), c.written) << c.threshold << " " << c.level;
        }
        EXPECT_EQ(content(file).find("message") != std::string::npos, c.written) << c.threshold << " " << c.level;
        // The next log gets the call whether or not the threshold let it into the file.
        ASSERT_EQ(next.calls.size(), 1u) << "every record is passed on";
        EXPECT_EQ(next.calls[0], std::make_pair(c.level, std::string("message")));
    }
}

TEST_F(FileLoggerTest, OtherLevelNumbersAreOnlyPassedOn)
{
    RecordingLog next;
    FileLogger log(path(), LogTrace, &next);
    log.toLog(LogInfo, "kept");
    // 25000 lies between named levels, 60000 is OFF's number, and -1 and 1 match no name; none is
    // written, yet each is passed on: 1 kept + 4 odd = 5 calls, the first odd one at index 1.
    for (int level : {25000, 60000, -1, 1})
        EXPECT_TRUE(log.toLogRecord(level, "odd").empty()) << level;
    EXPECT_EQ(content(path()).find("odd"), std::string::npos);
    EXPECT_TRUE(log.lastRecord().ends_with("kept")) << "an unwritten call keeps the last record";
    ASSERT_EQ(next.calls.size(), 5u);
    EXPECT_EQ(next.calls[1], std::make_pair(25000, std::string("odd")));
}

TEST_F(FileLoggerTest, SetLevelChangesTheThreshold)
{
    FileLogger log(path(), LogError, nullptr);
    EXPECT_TRUE(log.toLogRecord(LogInfo, "dropped").empty());
    log.setLevel(LogInfo);
    // setLevel changes the public level field that the next toLogRecord checks.
    EXPECT_EQ(log.level, LogInfo);
    EXPECT_FALSE(log.toLogRecord(LogInfo, "kept").empty());
}

TEST_F(FileLoggerTest, AppendsToExistingFileAndWritesUtf8)
{
    {
        QFile f(QString::fromStdString(path()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier line \n");
    }
    FileLogger log(path(), LogTrace, nullptr);
    const QString text = QStringLiteral("Revuvidov Avuzu запущен");
    log.toLog(LogInfo, toLogString(text));
    const std::string data = content(path());
    EXPECT_EQ(data.rfind("earlier line \n", 0), 0u);
    EXPECT_NE(data.find("\xd0\xb7\xd0\xb0\xd0\xbf\xd1\x83\xd1\x89\xd0\xb5\xd0\xbd \n"), std::string::npos); // "запущен" in UTF-8
    // section(" - ", 1) takes everything after the first " - ", so decoding lastRecord as UTF-8
    // must give back the original text.
    EXPECT_EQ(QString::fromUtf8(log.lastRecord()).section(QStringLiteral(" - "), 1), text);
}

// Records of a little under 1 MiB: ten stay below the 10 MiB limit, the eleventh passes it.
const std::string kChunk(1024 * 1024 - 200, 'x');

// Each record is about 1,048,414 bytes with its head and tail. Ten come to about 10,484,140 bytes,
// just under 10,485,760, and the eleventh passes it, so the roll happens after that record is
// written.
TEST_F(FileLoggerTest, RollsOverAt10MiBIntoOneBackup)
{
    const QString backup = QString::fromStdString(path() + ".1");
    FileLogger log(path(), LogTrace, nullptr);
    for (int i = 0; i < 10; ++i)
        log.toLog(LogInfo, "first" + kChunk);
    EXPECT_FALSE(QFile::exists(backup));
    log.toLog(LogInfo, "last" + kChunk);
    ASSERT_TRUE(QFile::exists(backup)) << "the record that passes the limit closes the file";
    EXPECT_GT(QFile(backup).size(), 10 * 1024 * 1024);
    EXPECT_EQ(lines(backup.toStdString()).size(), 11);
    EXPECT_TRUE(lines(backup.toStdString()).last().contains(QStringLiteral("] - lastxxx")));

    // After the roll the main file starts again, holding only records written since.
    log.toLog(LogInfo, "after the roll");
    const QStringList current = lines(path());
    ASSERT_EQ(current.size(), 1);
    EXPECT_TRUE(current[0].endsWith(QStringLiteral("] - after the roll ")));
}

// Two rounds of eleven records each roll once; the second roll overwrites ".1" instead of adding
// ".2".
TEST_F(FileLoggerTest, SecondRollOverReplacesTheBackup)
{
    const std::string backup = path() + ".1";
    FileLogger log(path(), LogTrace, nullptr);
    for (int round = 0; round < 2; ++round) {
        const std::string tag = "round" + std::to_string(round);
        for (int i = 0; i < 11; ++i)
            log.toLog(LogInfo, tag + kChunk);
        EXPECT_EQ(lines(backup).size(), 11) << round;
        EXPECT_TRUE(lines(backup).first().contains(QString::fromStdString("] - " + tag))) << round;
        // After each roll the main file has no bytes, since the eleventh record went into the
        // backup.
        EXPECT_EQ(QFile(QString::fromStdString(path())).size(), 0) << round;
    }
    EXPECT_EQ(content(backup).find("round0"), std::string::npos);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path() + ".2")));
}

// Each thread checks that its returned record holds its own message and that lastRecord equals it,
// so a last record set by another thread counts as a mismatch. 8 × 300 = 2400 lines must each
// match kLine whole.
TEST_F(FileLoggerTest, EachThreadGetsItsOwnRecord)
{
    constexpr int kThreads = 8;
    constexpr int kRecords = 300;
    FileLogger log(path(), LogTrace, nullptr);
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop variable changes; each thread writes only
        // mismatches[t], so no counter is shared.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRecords; ++i) {
                const std::string message = "thread " + std::to_string(t) + " record " + std::to_string(i);
                const std::string returned = log.toLogRecord(LogInfo, message);
                const std::string last = log.lastRecord();
                if (!returned.ends_with("] - " + message) || last != returned)
                    ++mismatches[static_cast<size_t>(t)];
            }
        });
    }
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "thread " << t;

    const QStringList written = lines(path());
    EXPECT_EQ(written.size(), kThreads * kRecords);
    for (const QString &line : written)
        ASSERT_TRUE(kLine.match(line).hasMatch()) << line.toStdString();
}

// A plain file named "file" makes "file/workstation.log" impossible to open, so no record is
// written and lastRecord stays empty.
TEST_F(FileLoggerTest, UnwritableFolderLosesRecordsQuietly)
{
    {
        QFile blocker(dir_.filePath(QStringLiteral("file")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const std::string file = dir_.filePath(QStringLiteral("file/workstation.log")).toStdString();
    RecordingLog next;
    FileLogger log(file, LogTrace, &next);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(log.toLogRecord(LogInfo, "lost").empty());
    EXPECT_TRUE(log.lastRecord().empty());
    // Each call is still passed on to the next log even though the file cannot be written.
    EXPECT_EQ(next.calls.size(), 3u);
}

// After the first logger is destroyed, a new logger writes only its own file and keeps its own
// last record.
TEST_F(FileLoggerTest, ALoggerGoneStopsWritingItsFile)
{
    {
        FileLogger first(path("first.log"), LogTrace, nullptr);
        first.toLog(LogInfo, "one");
    }
    FileLogger second(path("second.log"), LogTrace, nullptr);
    second.toLog(LogInfo, "two");
    EXPECT_EQ(content(path("first.log")).find("two"), std::string::npos);
    EXPECT_NE(content(path("second.log")).find("two"), std::string::npos);
    EXPECT_TRUE(second.lastRecord().ends_with("two"));
}

} // namespace

// A name from a device that carries a line break and a record head stays inside its own
// record: the file has one line per call and the viewer's pattern finds no second record.
TEST_F(FileLoggerTest, ControlCharactersCannotForgeARecord)
{
    RecordingLog next;
    FileLogger log(path(), LogTrace, &next);
    // The message holds a line feed, a carriage return, a tab, byte 0x01, a literal backslash-n
    // and a line shaped like a record head.
    const std::string forged = "Ворлен [Имя: x\n01/01/30 00:00:00.000 [ERROR] - взлом\r\tконец\x01\\n]";
    const std::string record = log.toLogRecord(LogInfo, forged);
    log.toLog(LogInfo, "after");

    const QStringList written = lines(path());
    ASSERT_EQ(written.size(), 2) << content(path());
    const auto match = kLine.match(written[0]);
    ASSERT_TRUE(match.hasMatch()) << written[0].toStdString();
    // Expected escaping: line feed becomes \n, carriage return \r, tab \t, 0x01 \x01, and a
    // backslash is doubled, so the whole message stays on one line and matches as a single record.
    EXPECT_EQ(match.captured(2).toStdString(),
              "Ворлен [Имя: x\\n01/01/30 00:00:00.000 [ERROR] - взлом\\r\\tконец\\x01\\\\n]");
    EXPECT_TRUE(record.ends_with(match.captured(2).toStdString()));
    EXPECT_TRUE(written[1].contains(QStringLiteral("[INFO] - after")));
    ASSERT_EQ(next.calls.size(), 2u);
    // The next log receives the escaped text, not the raw message.
    EXPECT_EQ(next.calls[0].second, match.captured(2).toStdString()) << "the viewer is given the line as written";
}
