// Log lines to rows: parsing, roles, sort orders, the file reader and the batch loader.
#include "AppendLogRecordThread.h"
#include "LogViewItem.h"
#include "LogViewRows.h"
#include "LogViewModel.h"
#include "ReadLogFileThread.h"
#include "SortFilterModel.h"
#include "TestSupport.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <memory>

using namespace Vorlen::Shared::Gui2;
using namespace std::chrono_literals;

namespace {

class Quiet : public ::testing::Environment {
public:
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false")); }
};
const auto *quiet = ::testing::AddGlobalTestEnvironment(new Quiet);

// Display names of the levels. TRACE, DEBUG and INFO all show as Info; WARN shows as Warn and
// ERROR as Error.
const QString Info = QStringLiteral("Сообщение");
const QString Warn = QStringLiteral("Предупреждение");
const QString Error = QStringLiteral("Ошибка");

// One input line with its expected values. When shown is false, only name and line are set.
struct ParseCase {
    const char *name;
    QString line;
    bool shown;
    QString stamp = {}; // "dd.MM.yyyy hh:mm:ss.zzz", empty for an invalid date-time
    QString type = {};
    QString message = {};
    QString color = {};
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.name;
}

class LogLineParsing : public ::testing::TestWithParam<ParseCase> {};

// Checks each line through a standalone LogViewItem, through a model row and, for rejected lines,
// through isLogRecordLine.
TEST_P(LogLineParsing, GivesTheShownValues)
{
    const ParseCase &c = GetParam();
    LogViewItem item(c.line);
    LogViewModel model;
    model.appendLine(c.line);
    // A rejected line has no type and an invalid date-time, and it adds no row.
    if (!c.shown) {
        EXPECT_FALSE(isLogRecordLine(c.line));
        EXPECT_TRUE(item.type().isEmpty());
        EXPECT_FALSE(item.dateTime().isValid());
        EXPECT_EQ(model.rowCount(), 0);
        return;
    }
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex row = model.index(0, 0);
    // An invalid date-time formats as an empty string, which matches the empty stamp of such
    // cases.
    EXPECT_EQ(item.dateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz")), c.stamp);
    EXPECT_EQ(row.data(LogViewModel::DateFullRole).toDateTime(), item.dateTime());
    // DateRole is the stamp cut to the second, its first 19 characters, with no milliseconds. For
    // an invalid date both sides are empty.
    EXPECT_EQ(row.data(LogViewModel::DateRole).toString(), c.stamp.left(19));
    EXPECT_EQ(row.data(LogViewModel::TypeRole).toString(), c.type);
    EXPECT_EQ(row.data(LogViewModel::MessageRole).toString(), c.message);
    EXPECT_EQ(row.data(LogViewModel::ColorRole).toString(), c.color);
    EXPECT_EQ(item.message(), c.message);
}

const QString Long = QString(1 << 20, QLatin1Char('x'));

// Two-digit years read as 20yy, so 00 gives 2000 and its 29 February exists. A well-formed line
// with an impossible day or hour is still a record, with an invalid date-time. A four-digit year,
// a lower-case or unknown level, a missing blank, a leading blank or non-ASCII digits reject the
// line. FATAL keeps its brackets as its type.
INSTANTIATE_TEST_SUITE_P(
    Lines, LogLineParsing,
    ::testing::Values(
        ParseCase{"WarnWithTrailingBlank", QStringLiteral("14/12/26 10:56:01.123 [WARN] - Нет связи "), true,
                  "14.12.2026 10:56:01.123", Warn, QStringLiteral("Нет связи "), "#808000"},
        ParseCase{"MessageWithSeparator", QStringLiteral("14/12/26 10:56:01.123 [INFO] - a - b"), true,
                  "14.12.2026 10:56:01.123", Info, "a - b", "#000000"},
        ParseCase{"Trace", QStringLiteral("01/02/27 00:00:00.000 [TRACE] - t"), true, "01.02.2027 00:00:00.000", Info, "t", "#000000"},
        ParseCase{"Debug", QStringLiteral("01/02/27 23:59:59.999 [DEBUG] - d"), true, "01.02.2027 23:59:59.999", Info, "d", "#000000"},
        ParseCase{"Error", QStringLiteral("01/02/27 12:00:00.001 [ERROR] - e"), true, "01.02.2027 12:00:00.001", Error, "e", "#ff0000"},
        ParseCase{"FatalKeepsBrackets", QStringLiteral("01/02/27 12:00:00.001 [FATAL] - f"), true,
                  "01.02.2027 12:00:00.001", "[FATAL]", "f", "#000000"},
        ParseCase{"EmptyMessage", QStringLiteral("01/02/27 12:00:00.001 [INFO] - "), true, "01.02.2027 12:00:00.001", Info, "", "#000000"},
        ParseCase{"DayMissingInMonth", QStringLiteral("31/11/26 10:00:00.000 [INFO] - x"), true, "", Info, "x", "#000000"},
        ParseCase{"HourOutOfRange", QStringLiteral("30/11/26 25:00:00.000 [ERROR] - x"), true, "", Error, "x", "#ff0000"},
        ParseCase{"LeapDayOfYear2000", QStringLiteral("29/02/00 10:00:00.000 [INFO] - x"), true, "29.02.2000 10:00:00.000", Info, "x", "#000000"},
        ParseCase{"RecordWithLineBreak", QStringLiteral("14/12/26 10:56:01.123 [INFO] - a\nb"), true,
                  "14.12.2026 10:56:01.123", Info, "a\nb", "#000000"},
        ParseCase{"InvalidUtf8Replaced", QString::fromUtf8("14/12/26 10:56:01.123 [INFO] - \xff\xfe ok"), true,
                  "14.12.2026 10:56:01.123", Info, QString::fromUtf8("\xff\xfe ok"), "#000000"},
        ParseCase{"OneMebibyteMessage", QStringLiteral("14/12/26 10:56:01.123 [INFO] - ") + Long, true,
                  "14.12.2026 10:56:01.123", Info, Long, "#000000"},
        ParseCase{"NoBlankBeforeHyphen", QStringLiteral("14/12/26 10:56:01.123 [INFO]- x"), false},
        ParseCase{"FourDigitYear", QStringLiteral("14/12/2026 10:56:01.123 [INFO] - x"), false},
        ParseCase{"LowerCaseLevel", QStringLiteral("14/12/26 10:56:01.123 [info] - x"), false},
        ParseCase{"UnknownLevel", QStringLiteral("14/12/26 10:56:01.123 [NOTICE] - x"), false},
        ParseCase{"LeadingBlank", QStringLiteral(" 14/12/26 10:56:01.123 [INFO] - x"), false},
        ParseCase{"ContinuationLine", QStringLiteral("second line of a message"), false},
        ParseCase{"Empty", QString(), false},
        ParseCase{"BinaryGarbage", QString::fromLatin1("\x01\x02\x7f\x00\x10zz", 7), false},
        ParseCase{"NonAsciiDigits", QStringLiteral("١٤/12/26 10:56:01.123 [INFO] - x"), false}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

TEST(LogRecordTime, AgreesWithTheTimeZoneRulesAroundOffsetChanges)
{
    // Local time is switched to Berlin rules for this test. The July check below stops the test if
    // the zone did not take effect.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    ASSERT_EQ(QDateTime(QDate(2022, 7, 1), QTime(12, 0)).offsetFromUtc(), 7200) << "time zone not in effect";
    // Summer time starts 27/03/22 02:00 (the hour 02 is skipped) and ends 30/10/22 03:00
    // (the hour 02 comes twice).
    for (const char *stamp : {"26/03/22 23:59:59.999", "27/03/22 01:59:59.999", "27/03/22 02:30:00.000",
                              "27/03/22 03:00:00.000", "27/03/22 03:59:00.000", "30/10/22 01:00:00.000",
                              "30/10/22 02:00:00.000", "30/10/22 02:59:59.999", "30/10/22 03:00:00.000"}) {
        const QString line = QString::fromLatin1(stamp) + QStringLiteral(" [INFO] - x");
        LogViewRecord record;
        ASSERT_TRUE(parseLogRecordLine(line, &record));
        // Builds the reference from the same text. For "27/03/22 02:30:00.000" the string is
        // "202227/03/02:30:00.000", read with the format "yyyydd/MM/hh:mm:ss.zzz".
        const QDateTime direct = QDateTime::fromString(QStringLiteral("20") + line.mid(6, 2) + line.left(6) + line.mid(9, 12),
                                                       QStringLiteral("yyyydd/MM/hh:mm:ss.zzz"));
        // Parser and QDateTime::fromString must agree on validity, including for the skipped hour.
        EXPECT_EQ(record.dateTime.isValid(), direct.isValid()) << stamp;
        if (direct.isValid()) {
            // Same instant and same wall-clock text, which also covers the hour 02 that occurs
            // twice on 30/10.
            EXPECT_EQ(record.dateTime.toMSecsSinceEpoch(), direct.toMSecsSinceEpoch()) << stamp;
            EXPECT_EQ(record.dateTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                      direct.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))) << stamp;
        }
    }
    // Restores the process time zone for the tests that follow.
    qunsetenv("TZ");
    tzset();
}

TEST(LogViewModelTest, PublishesRoleNamesAndAnswersOnlyItsRoles)
{
    LogViewModel model;
    const auto names = model.roleNames();
    EXPECT_EQ(names.value(LogViewModel::DateFullRole), "dateFull_");
    EXPECT_EQ(names.value(LogViewModel::DateRole), "date_");
    EXPECT_EQ(names.value(LogViewModel::TypeRole), "type_");
    EXPECT_EQ(names.value(LogViewModel::MessageRole), "message_");
    EXPECT_EQ(names.value(LogViewModel::ColorRole), "color_");

    model.appendLine(QStringLiteral("14/12/26 10:56:01.123 [INFO] - x"));
    // Only the model's own roles answer. DisplayRole, an invalid index and a row past the end all
    // give an invalid QVariant.
    EXPECT_FALSE(model.index(0, 0).data(Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(QModelIndex(), LogViewModel::MessageRole).isValid());
    EXPECT_FALSE(model.data(model.index(5, 0), LogViewModel::MessageRole).isValid());
}

// A model with one record of each kind, in a known arrival order.
class SortedRows : public ::testing::Test {
protected:
    // The arrival order matches none of the sort orders. The 31/02 line is a record with an
    // invalid date.
    void SetUp() override
    {
        for (const char *line : {
                 "10/01/26 10:00:00.002 [INFO] - b info",
                 "10/01/26 10:00:00.001 [ERROR] - c error",
                 "31/02/26 10:00:00.000 [WARN] - a invalid date",
                 "10/01/26 10:00:00.003 [FATAL] - D fatal",
                 "09/01/26 23:59:59.999 [WARN] - e warn",
             })
            model.appendLine(QString::fromUtf8(line));
        proxy.setSourceModel(&model);
        // Dynamic sorting places rows appended later at once in the current order.
        proxy.setDynamicSortFilter(true);
    }

    QStringList messages() const
    {
        QStringList out;
        for (int r = 0; r < proxy.rowCount(); ++r)
            out << proxy.index(r, 0).data(LogViewModel::MessageRole).toString();
        return out;
    }

    LogViewModel model;
    SortFilterModel proxy;
};

TEST_F(SortedRows, SortsByLogicalColumnAndOrder)
{
    const struct {
        int column;
        Qt::SortOrder order;
        int role; // the role listed
        QStringList expected;
    } cases[] = {
        {0, Qt::DescendingOrder, LogViewModel::MessageRole, {"D fatal", "b info", "c error", "e warn", "a invalid date"}},
        {0, Qt::AscendingOrder, LogViewModel::MessageRole, {"a invalid date", "e warn", "c error", "b info", "D fatal"}},
        // "[" sorts below the Cyrillic letters; then Ошибка < Предупреждение < Сообщение.
        {1, Qt::AscendingOrder, LogViewModel::TypeRole, {"[FATAL]", Error, Warn, Warn, Info}},
        {1, Qt::DescendingOrder, LogViewModel::TypeRole, {Info, Warn, Warn, Error, "[FATAL]"}},
        // Code point order: capitals before small letters.
        {2, Qt::AscendingOrder, LogViewModel::MessageRole, {"D fatal", "a invalid date", "b info", "c error", "e warn"}},
        {2, Qt::DescendingOrder, LogViewModel::MessageRole, {"e warn", "c error", "b info", "a invalid date", "D fatal"}},
    };
    // For the date column, the record with the invalid date sorts below every valid date. It
    // therefore comes first in ascending and last in descending order.
    for (const auto &c : cases) {
        proxy.sort(c.column, c.order);
        QStringList got;
        for (int r = 0; r < proxy.rowCount(); ++r)
            got << proxy.index(r, 0).data(c.role).toString();
        EXPECT_EQ(got, c.expected) << "column " << c.column << " order " << c.order;
    }
}

TEST_F(SortedRows, ChangingOnlyTheLogicalColumnResorts)
{
    proxy.sort(2, Qt::AscendingOrder);
    // Only the column changes while the order stays ascending. The proxy must still resort,
    // putting the invalid date first and the newest record last.
    proxy.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(messages().first(), "a invalid date");
    EXPECT_EQ(messages().last(), "D fatal");
}

TEST_F(SortedRows, UnknownColumnKeepsTheOrder)
{
    proxy.sort(2, Qt::AscendingOrder);
    const QStringList before = messages();
    // Columns -1, 3 and 7 map to no field. The message order remains even though the order
    // argument changes.
    for (int column : {-1, 3, 7}) {
        proxy.sort(column, Qt::DescendingOrder);
        EXPECT_EQ(messages(), before) << column;
    }
}

TEST_F(SortedRows, NewRowTakesItsPlaceInTheCurrentOrder)
{
    proxy.sort(0, Qt::DescendingOrder);
    // Four millisecond digits make the line no record. "newest" (.004) goes on top, and "middle"
    // (10/01 09:00) falls between "c error" and the 09/01 record.
    model.appendLine(QStringLiteral("10/01/26 10:00:00.0015 [WARN] - bad"));      // not a record
    model.appendLine(QStringLiteral("10/01/26 10:00:00.004 [WARN] - newest"));
    model.appendLine(QStringLiteral("10/01/26 09:00:00.000 [WARN] - middle"));
    EXPECT_EQ(messages(), (QStringList{"newest", "D fatal", "b info", "c error", "middle", "e warn", "a invalid date"}));
}

TEST_F(SortedRows, FiltersByTypeCaseSensitively)
{
    proxy.SetFilterType(Error);
    EXPECT_EQ(messages(), QStringList{"c error"});
    proxy.SetFilterType(Error.toLower());
    EXPECT_TRUE(messages().isEmpty());
    // An empty type filter shows all five rows again.
    proxy.SetFilterType(QString());
    EXPECT_EQ(proxy.rowCount(), 5);
}

// Writes bytes to a new file in dir and returns its path.
QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    // Every call writes the same file name and truncates it, so each case replaces the previous
    // contents.
    const QString path = dir.filePath(QStringLiteral("workstation.log"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
}

// Optionally opens the snapshot before the thread starts, then waits up to 30 s and returns the
// lines read.
QStringList readLines(const QString &path, bool snapshot = false)
{
    ReadLogFileThread reader(path);
    if (snapshot)
        reader.openSnapshot();
    reader.start();
    EXPECT_TRUE(reader.wait(30000));
    return reader.records();
}

TEST(ReadLogFileThreadTest, SplitsTheFileIntoLines)
{
    QTemporaryDir dir;
    const QByteArray longLine(3 << 20, 'y'); // spans several read chunks
    // An empty file gives one empty line. A final newline adds no empty line, CR before LF is
    // dropped, inner empty lines are kept, and a 3 MiB line arrives whole across read chunks.
    const struct {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"", {""}},
        {"a\n", {"a"}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"\xd0\x96\xff\n", {QString::fromUtf8("\xd0\x96\xff")}},
        {"x\n" + longLine + "\nz", {"x", QString::fromLatin1(longLine), "z"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readLines(writeFile(dir, c.bytes)), c.lines) << c.bytes.left(20).toStdString();
}

TEST(ReadLogFileThreadTest, MissingFileGivesNoLines)
{
    QTemporaryDir dir;
    EXPECT_TRUE(readLines(dir.filePath(QStringLiteral("absent.log"))).isEmpty());
    // A missing file gives no lines, with or without a snapshot.
    EXPECT_TRUE(readLines(dir.filePath(QStringLiteral("absent.log")), true).isEmpty());
}

TEST(ReadLogFileThreadTest, SnapshotReadsOnlyWhatWasThereEvenAfterRollOver)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "one\ntwo\n");
    ReadLogFileThread reader(path);
    // The snapshot is opened before the append, the rename and the new file. The reader sees only
    // the two lines present at that moment, read from the renamed file.
    ASSERT_TRUE(reader.openSnapshot());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("three\n");
    }
    // The log rolls over: the file read now lives under the backup name.
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".1")));
    writeFile(dir, "new\n");
    reader.start();
    ASSERT_TRUE(reader.wait(30000));
    EXPECT_EQ(reader.records(), (QStringList{"one", "two"}));
}

QStringList messagesOf(const LogViewRows &rows)
{
    QStringList out;
    for (qsizetype i = 0; i < rows.size(); ++i)
        out << rows.message(i);
    return out;
}

// 2500 records, each followed by a continuation line. Prepending gives the expected newest-first
// order, "2499" down to "0".
TEST(AppendLogRecordThreadTest, HandsOverEveryRecordOnceNewestFirstInBatches)
{
    QStringList lines;
    QStringList expected;
    for (int i = 0; i < 2500; ++i) {
        const QString message = QString::number(i);
        lines << QStringLiteral("14/12/26 10:00:00.000 [INFO] - ") + message << QStringLiteral("continuation");
        expected.prepend(message);
    }
    AppendLogRecordThread loader(lines);
    loader.setBatchSize(1000);
    QList<int> batchSizes;
    QStringList got;
    // The loader is the context object, so the connection ends with it. Each batch taken is
    // recorded by its size and messages.
    QObject::connect(&loader, &AppendLogRecordThread::batchReady, &loader, [&] {
        const auto rows = loader.takeBatch();
        batchSizes << rows.size();
        got << messagesOf(rows);
    });
    loader.start();
    ASSERT_TRUE(VorlenTest::waitFor([&] { return loader.isFinished() && got.size() == expected.size(); }, 30s));
    EXPECT_EQ(got, expected);
    // Batches count records, not lines: 5000 lines hold 2500 records, which split as 1000, 1000
    // and 500.
    EXPECT_EQ(batchSizes, (QList<int>{1000, 1000, 500}));
}

TEST(AppendLogRecordThreadTest, StopsWhenDestroyedWhileNobodyTakesBatches)
{
    QStringList lines;
    for (int i = 0; i < 10000; ++i)
        lines << QStringLiteral("14/12/26 10:00:00.000 [INFO] - x");
    auto loader = std::make_unique<AppendLogRecordThread>(lines);
    loader->setBatchSize(10);
    std::atomic<int> ready{0};
    // A direct connection counts batches in the emitting thread, with no event loop. takeBatch is
    // never called, so the loader runs ahead and stops.
    QObject::connect(loader.get(), &AppendLogRecordThread::batchReady, loader.get(), [&] { ++ready; },
                     Qt::DirectConnection);
    loader->start();
    // It prepares at most two batches ahead, then waits for a taker.
    ASSERT_TRUE(VorlenTest::waitFor([&] { return ready >= 2; }, 30s));
    loader.reset(); // must not hang
    SUCCEED();
}

// Batches merged into one store keep every value, whatever order their types first
// appeared in, and the model makes no object per record.
TEST(LogViewRowsTest, MergedBatchesKeepTheirValues)
{
    const QStringList lines = {
        QStringLiteral("14/12/26 10:00:00.001 [ERROR] - первая"),
        QStringLiteral("14/12/26 10:00:00.002 [INFO] - second"),
        QStringLiteral("14/12/26 10:00:00.003 [FATAL] - третья"),
        QStringLiteral("31/02/26 10:00:00.004 [WARN] - no such day"),
        QStringLiteral("14/12/26 10:00:00.005 [DEBUG] - "),
    };
    LogViewModel model;
    // The rows arrive in three merges, two batches with one single line between them, so type
    // values first met in different batches must still map correctly.
    model.appendLines(lines.mid(0, 2));
    model.appendLine(lines.at(2));
    model.appendLines(lines.mid(3));
    ASSERT_EQ(model.rowCount(), lines.size());
    // Each row is compared with a standalone LogViewItem parse of the same line.
    for (int r = 0; r < lines.size(); ++r) {
        const LogViewItem item(lines.at(r));
        const QModelIndex i = model.index(r, 0);
        EXPECT_EQ(i.data(LogViewModel::DateFullRole).toDateTime(), item.dateTime()) << r;
        EXPECT_EQ(i.data(LogViewModel::DateFullRole).toDateTime().isValid(), item.dateTime().isValid()) << r;
        EXPECT_EQ(i.data(LogViewModel::TypeRole).toString(), item.type()) << r;
        EXPECT_EQ(i.data(LogViewModel::ColorRole).toString(), item.color()) << r;
        EXPECT_EQ(i.data(LogViewModel::MessageRole).toString(), item.message()) << r;
    }
    // The model holds no QObject children, none per record.
    EXPECT_TRUE(model.children().isEmpty());
}

// The direct message ordering equals QString's (UTF-16 code units) on the cases where that
// differs from byte order: characters above U+FFFF against U+E000..U+FFFF, and prefixes.
TEST(LogViewRowsTest, MessageOrderIsQStringOrder)
{
    // U+1F600 is stored as a surrogate pair starting at 0xD83D, so in UTF-16 it sorts below U+E000
    // and U+FFFD although its code point is higher. The list also holds prefix pairs ("a"/"ab",
    // "Ж"/"Жук") and characters at the edges of UTF-8 length classes.
    const QStringList messages = {
        QStringLiteral(""), QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("b"),
        QStringLiteral("Ж"), QStringLiteral("Жук"), QString(QChar(0xFFFD)), QString(QChar(0xE000)),
        QString::fromUcs4(U"\U0001F600"), QString::fromUcs4(U"\U0001F601"), QString::fromUcs4(U"x\U00010000y"),
        QStringLiteral("x\uFFFFy"), QStringLiteral("x\u00e9"), QStringLiteral("x\u07ff"), QStringLiteral("x\u0800"),
    };
    LogViewRows rows;
    for (const QString &m : messages)
        ASSERT_TRUE(rows.append({QDateTime(), QStringLiteral("t"), m, QStringLiteral("#000000")}));
    // All 15 × 15 ordered pairs are checked. i equal to j must give false, like QString's
    // operator<.
    for (qsizetype i = 0; i < messages.size(); ++i)
        for (qsizetype j = 0; j < messages.size(); ++j)
            EXPECT_EQ(rows.messageLess(i, j), messages.at(i) < messages.at(j)) << i << " " << j;
}

} // namespace
