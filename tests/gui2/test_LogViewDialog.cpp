// The event log viewer window: its QML view, sorting and filtering through the root signals,
// and the viewer as the process-wide log sink while the existing log loads.
#include "FileLogger.h"
#include "GuiLibrary.h"
#include "LogViewDialog.h"
#include "LogViewModel.h"
#include "SortFilterModel.h"
#include "TestSupport.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

using namespace Vorlen::Shared::Gui2;
using namespace std::chrono_literals;

namespace {

// The tests compare both the window title and the QML captionText property against this one
// string.
const QString Title = QStringLiteral("Журнал регистрации событий");

// Global environment, set up once before the first test of the binary.
class GuiLibrary : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Silences debug messages of the default category for the whole run.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        // Registers the GUI library with the QML files under the test binary's qml/base directory.
        // Every test here asserts that its dialog got a root object.
        registerGuiLibrary(VorlenTest::binDir() + QStringLiteral("/qml/base"));
    }
};
// The pointer is kept only so that the registration runs during static initialisation. gtest takes
// ownership of the environment.
const auto *guiLibrary = ::testing::AddGlobalTestEnvironment(new GuiLibrary);

// Lists one role of column 0 for each row, in the model's current order. For a proxy that is the
// sorted and filtered order.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.index(r, 0).data(role).toString();
    return out;
}

// An ILog that only counts what reaches it.
class CountingLog : public ILog {
public:
    // Level and text are ignored. The counter is atomic so that it can be incremented and read
    // from different threads.
    void toLog(int, const std::string &) override { ++count; }
    std::atomic<int> count{0};
};

// Restores the process-wide sink whatever a test did with it.
class SinkGuard {
public:
    // Clears globalLog when the guard leaves scope. As a fixture member it is destroyed after the
    // test body's loggers and dialogs, so no later test inherits a sink that points at a destroyed
    // object.
    ~SinkGuard() { globalLog.store(nullptr); }
};

TEST(LogViewDialogTest, ShowsItsViewResizableAndNewestFirst)
{
    LogViewDialog dialog(Title, nullptr);
    ASSERT_NE(dialog.rootObject(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), Title);
    EXPECT_EQ(dialog.rootObject()->property("captionText").toString(), Title);
    // The dialog is resizable: a fixed minimum, a maximum different from it, and a size grip.
    EXPECT_EQ(dialog.minimumSize(), QSize(700, 300));
    EXPECT_NE(dialog.maximumSize(), dialog.minimumSize());
    EXPECT_TRUE(dialog.isSizeGripEnabled());

    // Two records 1 ms apart with a non-record line between them. The line is dropped, and the
    // default newest-first order puts "newer " above "older ".
    dialog.appendRecord(QStringLiteral("01/01/26 10:00:00.000 [INFO] - older "));
    dialog.appendRecord(QStringLiteral("not a record"));
    dialog.appendRecord(QStringLiteral("01/01/26 10:00:00.001 [INFO] - newer "));
    EXPECT_EQ(column(*dialog.proxy(), LogViewModel::MessageRole), (QStringList{"newer ", "older "}));
}

TEST(LogViewDialogTest, ShownViewListsTheFilteredRows)
{
    LogViewDialog dialog(Title, nullptr);
    ASSERT_NE(dialog.rootObject(), nullptr);
    // The dialog is shown so that the QML list creates its rows and its count property follows the
    // proxy.
    dialog.show();
    // 30 records with seconds 00 to 29. Indices divisible by 3 (0, 3, …, 27, ten of them) are
    // ERROR and the rest INFO; the long record below makes 31 rows.
    for (int i = 0; i < 30; ++i)
        dialog.appendRecord(QStringLiteral("01/01/26 10:00:%1.000 [%2] - запись %3 ")
                                .arg(i, 2, 10, QLatin1Char('0'))
                                .arg(i % 3 ? QStringLiteral("INFO") : QStringLiteral("ERROR"))
                                .arg(i));
    // A 1 MiB message with line breaks is listed like any other.
    dialog.appendRecord(QStringLiteral("01/01/26 09:00:00.000 [INFO] - ") + QString(1 << 20, QLatin1Char('w'))
                        + QStringLiteral("\nsecond"));
    auto *list = dialog.rootObject()->findChild<QObject *>(QStringLiteral("recordList"));
    ASSERT_NE(list, nullptr);
    // The QML count catches up with the model asynchronously, so it is polled for up to 10 s.
    EXPECT_TRUE(VorlenTest::waitFor([&] { return list->property("count").toInt() == 31; }, 10s));
    // Empty text with the type name that ERROR records show (see the parsing tests) leaves the ten
    // ERROR records.
    dialog.runTextFilter(QString(), QStringLiteral("Ошибка"));
    EXPECT_TRUE(VorlenTest::waitFor([&] { return list->property("count").toInt() == 10; }, 10s));
    // Optional screenshot. Waiting on a predicate that is never true just spins the event loop for
    // 300 ms so the view can paint before the grab.
    if (qEnvironmentVariableIsSet("LOGVIEW_GRAB")) {
        VorlenTest::waitFor([] { return false; }, 300ms);
        dialog.grab().save(qEnvironmentVariable("LOGVIEW_GRAB"));
    }
}

// Five records with distinct types and messages, appended in timestamp order from .001 to .005.
class ViewerRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(dialog.rootObject(), nullptr);
        for (const char *line : {
                 "01/01/26 10:00:00.001 [ERROR] - Ошибка чтения ",
                 "01/01/26 10:00:00.002 [INFO] - abc ",
                 "01/01/26 10:00:00.003 [INFO] - a.c ",
                 "01/01/26 10:00:00.004 [WARN] - [x] skobki ",
                 "01/01/26 10:00:00.005 [FATAL] - x ",
             })
            dialog.appendRecord(QString::fromUtf8(line));
    }

    // Invokes the named signal on the QML root with two arguments, as the QML side emits it. The
    // ASSERT inside this void helper ends only the helper, not the calling test.
    void emitRoot(const char *signal, QGenericArgument a, QGenericArgument b)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(dialog.rootObject(), signal, a, b));
    }

    LogViewDialog dialog{Title, nullptr};
};

TEST_F(ViewerRows, HeaderSignalSortsByTheChosenColumn)
{
    // Column 2 is the message, order 0 ascends. Code point order puts '[' before the Latin letters
    // and the Cyrillic text last.
    emitRoot("sortByColumnSignal", Q_ARG(int, 2), Q_ARG(int, 0));
    EXPECT_EQ(column(*dialog.proxy(), LogViewModel::MessageRole),
              (QStringList{"[x] skobki ", "a.c ", "abc ", "x ", "Ошибка чтения "}));
    // Column 1 is the type. "[FATAL]" comes first because '[' sorts below the Cyrillic display
    // names of the other types.
    emitRoot("sortByColumnSignal", Q_ARG(int, 1), Q_ARG(int, 0));
    EXPECT_EQ(column(*dialog.proxy(), LogViewModel::TypeRole).first(), "[FATAL]");
    // Column 0 is the date. The newest record, the FATAL one at .005, comes first, and its message
    // is "x ".
    emitRoot("sortByColumnSignal", Q_ARG(int, 0), Q_ARG(int, 5)); // any non-zero order descends
    EXPECT_EQ(column(*dialog.proxy(), LogViewModel::MessageRole).first(), "x ");
}

TEST_F(ViewerRows, FilterSignalMatchesTextLiterallyIgnoringCaseAndTypeExactly)
{
    const struct {
        QString text;
        QString type;
        QStringList shown; // in the default order, newest first
    } cases[] = {
        {"", "", {"x ", "[x] skobki ", "a.c ", "abc ", "Ошибка чтения "}},
        {"ОШИБКА", "", {"Ошибка чтения "}},
        {"ABC", "", {"abc "}},
        {"a.c", "", {"a.c "}},
        {"[x]", "", {"[x] skobki "}},
        {"(", "", {}},
        {"", "Ошибка", {"Ошибка чтения "}},
        {"", "ошибка", {}},
        {"", "[FATAL]", {"x "}},
        {"c", "Сообщение", {"a.c ", "abc "}},
    };
    // Each case sets both filters anew, so they do not accumulate from case to case.
    for (const auto &c : cases) {
        // The text matches as a literal, case-insensitive substring: "a.c" finds only "a.c " and
        // "(" is no pattern, so it simply finds nothing. The type must match exactly, so "ошибка"
        // finds nothing. The last case combines both filters: INFO records containing "c".
        emitRoot("filterSignal", Q_ARG(QString, c.text), Q_ARG(QString, c.type));
        EXPECT_EQ(column(*dialog.proxy(), LogViewModel::MessageRole), c.shown)
            << c.text.toStdString() << " / " << c.type.toStdString();
    }
}

class ViewerSink : public ::testing::Test {
protected:
    // The log file lives in this test's own temporary directory.
    QString logPath() const { return dir.filePath(QStringLiteral("workstation.log")); }

    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first and globalLog is cleared while the directory
    // still exists.
    SinkGuard guard;
};

TEST_F(ViewerSink, ShowsEachWrittenRecordOnceWithoutTrailingBlank)
{
    FileLogger file(logPath().toStdString(), LogInfo, nullptr);
    LogViewDialog dialog(Title, nullptr);
    // With no logger set yet, the record is not shown and no row appears.
    dialog.toLog(LogWarn, "lost: no logger yet");
    EXPECT_EQ(dialog.model()->rowCount(), 0);

    // The dialog takes its level from the logger it is given, here LogInfo.
    dialog.setLogger(&file);
    EXPECT_EQ(dialog.level, LogInfo);
    // Sorting by message ascending gives "abc" before the Cyrillic record, whatever millisecond
    // each got.
    dialog.sortSlot(2, 0); // by message: records of one millisecond get a fixed place
    dialog.toLog(LogInfo, toLogString(QStringLiteral("Нет связи")));
    dialog.toLog(LogWarn, toLogString(QStringLiteral("abc")));
    // Neither the debug record, which is below LogInfo, nor the unknown level number reaches the
    // file or the view, as the file checks below confirm.
    dialog.toLog(LogDebug, "below the threshold");
    dialog.toLog(25000, "not a level number");
    // Shown at once, in the place of the current sort. Records the file did not get are not
    // shown, nor is an earlier record repeated in their stead.
    EXPECT_EQ(column(*dialog.proxy(), LogViewModel::MessageRole), (QStringList{"abc", QStringLiteral("Нет связи")}));
    // Display names follow the level: LogWarn becomes the warning name and LogInfo the message
    // name.
    EXPECT_EQ(column(*dialog.proxy(), LogViewModel::TypeRole), (QStringList{QStringLiteral("Предупреждение"), QStringLiteral("Сообщение")}));

    const QString written = QString::fromStdString(VorlenTest::readWholeFile(logPath()));
    // The file layout ends each message with a blank before the newline, while the row built from
    // toLog holds the text without it.
    EXPECT_TRUE(written.contains(QStringLiteral("[INFO] - Нет связи \n")));
    EXPECT_FALSE(written.contains(QStringLiteral("below the threshold")));
    EXPECT_FALSE(written.contains(QStringLiteral("not a level number")));
}

TEST_F(ViewerSink, OtherLoggersGetTheRecordButAddNothing)
{
    CountingLog other;
    other.setLevel(LogInfo);
    LogViewDialog dialog(Title, &other);
    // Both records reach the other logger, the trace one included. With a logger that is not a
    // FileLogger, no row is added.
    dialog.toLog(LogError, "x");
    dialog.toLog(LogTrace, "y");
    EXPECT_EQ(other.count, 2);
    EXPECT_EQ(dialog.model()->rowCount(), 0);
    EXPECT_EQ(dialog.logger(), &other);
}

TEST_F(ViewerSink, RecordFromWorkerThreadArrivesOnTheGuiThread)
{
    FileLogger file(logPath().toStdString(), LogInfo, nullptr);
    LogViewDialog dialog(Title, &file);
    // toLog runs on a worker thread. The row shows up only once the GUI thread processes events,
    // so the model is polled.
    std::thread worker([&] { dialog.toLog(LogError, "from a worker"); });
    worker.join();
    ASSERT_TRUE(VorlenTest::waitFor([&] { return dialog.model()->rowCount() == 1; }, 10s));
    EXPECT_EQ(column(*dialog.model(), LogViewModel::MessageRole), QStringList{"from a worker"});
    // An error record gets the same colour as ERROR lines parsed from text.
    EXPECT_EQ(column(*dialog.model(), LogViewModel::ColorRole), QStringList{"#ff0000"});
}

// The rows as comparable texts: date to the millisecond, type and message without the blank
// the file layout adds after every message.
QStringList rowKeys(const QAbstractItemModel &model)
{
    QStringList keys;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex i = model.index(r, 0);
        QString message = i.data(LogViewModel::MessageRole).toString();
        // Messages read back from the file keep the layout's trailing blank, while live rows lack
        // it. Chopping one blank makes both kinds comparable.
        if (message.endsWith(QLatin1Char(' ')))
            message.chop(1);
        keys << i.data(LogViewModel::DateFullRole).toDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"))
                    + QLatin1Char('|') + i.data(LogViewModel::TypeRole).toString() + QLatin1Char('|') + message;
    }
    // Sorting makes the comparison independent of row order. Duplicates stay in the list, so a
    // record shown twice still shows up as a difference.
    keys.sort();
    return keys;
}

// Parses the whole file the way the viewer's model does, one split line at a time. appendLine
// drops continuation and garbage lines.
QStringList fileKeys(const QString &path)
{
    LogViewModel model;
    const QString text = QString::fromStdString(VorlenTest::readWholeFile(path));
    for (const QString &line : text.split(QLatin1Char('\n')))
        model.appendLine(line);
    return rowKeys(model);
}

TEST_F(ViewerSink, EndsWithEveryRecordOfTheFileAndEveryRecordLoggedSinceExactlyOnce)
{
    {
        // An existing log with some lines the viewer drops.
        QFile f(logPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Old timestamps are minute i/6000, second i/100 % 60 and millisecond i % 1000. For
        // example, i = 12345 gives 10:02:03.345.
        for (int i = 0; i < 20000; ++i) {
            f.write(QStringLiteral("14/12/26 10:%1:%2.%3 [INFO] - старая запись %4 \n")
                        .arg(i / 6000 % 60, 2, 10, QLatin1Char('0'))
                        .arg(i / 100 % 60, 2, 10, QLatin1Char('0'))
                        .arg(i % 1000, 3, 10, QLatin1Char('0'))
                        .arg(i)
                        .toUtf8());
            // After every 1000th record (20 times) a continuation line and a line with control
            // bytes follow; both are not records and add no rows.
            if (i % 1000 == 0)
                f.write("continuation of a message\n\x01\x02 binary\n");
        }
    }
    FileLogger file(logPath().toStdString(), LogInfo, nullptr);
    // Before the viewer exists, the file logger is the process-wide sink, so the next record
    // reaches only the file.
    globalLog.store(&file);
    logRecord(LogInfo, QStringLiteral("written before the viewer takes over"));

    LogViewDialog dialog(Title, nullptr);
    QSignalSpy loaded(&dialog, &LogViewDialog::logLoaded);
    // The dialog becomes the global sink and begins loading the existing file. It is still loading
    // when the checks run.
    dialog.startLogging(&file);
    EXPECT_EQ(globalLog.load(), static_cast<ILog *>(&dialog));
    EXPECT_TRUE(dialog.isLoading());

    // Four threads and the GUI thread log while the file loads.
    std::vector<std::thread> threads;
    // 4 threads × 300 records, alternating LogWarn and LogInfo. All are at or above LogInfo, so
    // all 1200 are written.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 300; ++i)
                logRecord(i % 2 ? LogWarn : LogInfo, QStringLiteral("поток %1 запись %2").arg(t).arg(i));
        });
    // Events are processed between the GUI records, so queued records and loaded batches
    // interleave with the load.
    for (int i = 0; i < 50; ++i) {
        logRecord(LogError, QStringLiteral("GUI record %1").arg(i));
        QCoreApplication::processEvents();
    }
    for (auto &thread : threads)
        thread.join();
    logRecord(LogInfo, QStringLiteral("the last record"));

    // The expected rows come from the file as it stands after all logging: 20000 old records, 1
    // from before the takeover, 1200 from the threads, 50 from the GUI thread and 1 last, 21252 in
    // all.
    const QStringList expected = fileKeys(logPath());
    ASSERT_EQ(expected.size(), 20000 + 1 + 1200 + 50 + 1);
    // The load must finish exactly once and the model must reach at least the expected count,
    // within 120 s.
    ASSERT_TRUE(VorlenTest::waitFor([&] { return loaded.count() == 1 && dialog.model()->rowCount() >= expected.size(); }, 120s))
        << dialog.model()->rowCount();
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.isLoading());
    // Equality of the sorted keys means every file record and every live record appears exactly
    // once, none missing and none repeated.
    EXPECT_EQ(rowKeys(*dialog.model()), expected);
    // Newest first: nothing sorts above the last record (records of one millisecond tie).
    const QModelIndex top = dialog.proxy()->index(0, 0);
    const QModelIndexList last = dialog.proxy()->match(top, LogViewModel::MessageRole, QStringLiteral("the last record"), 1, Qt::MatchExactly);
    ASSERT_EQ(last.size(), 1);
    // Records of one millisecond tie, so the top row's time is compared with the last record's
    // time rather than checking that it is that record.
    EXPECT_EQ(top.data(LogViewModel::DateFullRole).toDateTime(), last.first().data(LogViewModel::DateFullRole).toDateTime());
}

TEST_F(ViewerSink, DestroyedWhileLoadingLeavesTheFileLoggerAsSink)
{
    {
        QFile f(logPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A large file, so the dialog can be destroyed while its load is still running.
        for (int i = 0; i < 50000; ++i)
            f.write("14/12/26 10:00:00.000 [INFO] - x \n");
    }
    FileLogger file(logPath().toStdString(), LogInfo, nullptr);
    {
        LogViewDialog dialog(Title, nullptr);
        dialog.startLogging(&file);
        QCoreApplication::processEvents();
    }
    // Once the dialog is gone, the global sink is the file logger it was started with, not null.
    EXPECT_EQ(globalLog.load(), static_cast<ILog *>(&file));
    logRecord(LogInfo, QStringLiteral("still logged"));
    // A record logged through the global sink after the destruction still reaches the file.
    EXPECT_TRUE(QString::fromStdString(VorlenTest::readWholeFile(logPath())).contains("still logged"));
}

} // namespace
