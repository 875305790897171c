// The integrity control as run from the tray menu: refusal, log lines, boxes, the worker.
#include "ControlHashThread.h"
#include "IntegrityControl.h"
#include "IntegrityFixture.h"
#include "ILog.h"
#include "TestSupport.h"

#include <QSignalSpy>

#include <mutex>

namespace {

using namespace std::chrono_literals;

// Collects the records that reach the program log.
class RecordingLog : public ILog {
public:
    // Called from the worker thread as well as the test thread, so each record is appended under
    // the mutex. A record is the level number, a blank, then the message.
    void toLog(int level, const std::string &message) override
    {
        std::lock_guard lock(mutex);
        records << QStringLiteral("%1 %2").arg(level).arg(QString::fromStdString(message));
    }
    std::mutex mutex;
    QStringList records;
};

// The fixture's log is installed as the program log for each test and removed before the fixture's
// own teardown runs.
class IntegrityControlTest : public IntegrityFixture {
protected:
    void SetUp() override
    {
        IntegrityFixture::SetUp();
        globalLog.store(&log);
    }
    void TearDown() override
    {
        globalLog.store(nullptr);
        IntegrityFixture::TearDown();
    }

    // Runs the flow the way the main window does, with a wait dialog that only starts the
    // thread and waits for it; returns once the outcome has been reported.
    void run(bool hashGroup)
    {
        IntegrityControl control(ui());
        QSignalSpy reported(&control, &IntegrityControl::reported);
        control.start(QString::fromStdString(programFolder()), QString::fromStdString(configPath()), hashGroup);
        // Without the reference group the control refuses before any thread starts, so there is no
        // report to wait for.
        if (hashGroup) {
            ASSERT_TRUE(VorlenTest::waitFor([&] { return reported.count() == 1; }, 30s));
        }
    }

    // Boxes are recorded as text tagged with their kind. The wait dialog starts the worker itself
    // and blocks for up to 30 s, so the boxes appear in the order the control shows them.
    IntegrityControlUi ui()
    {
        return {
            [this](const QString &text) { boxes << QStringLiteral("critical: ") + text; },
            [this](const QString &text) { boxes << QStringLiteral("information: ") + text; },
            [this](const QString &title, const QString &text, QThread *thread) {
                boxes << QStringLiteral("wait: ") + title + QStringLiteral(" / ") + text;
                thread->start();
                EXPECT_TRUE(thread->wait(30000));
            },
        };
    }

    RecordingLog log;
    QStringList boxes;
};

// These are the start and end log lines of every run that gets past the refusal. Wait and Summary
// are the recorded dialog and the closing box.
const QString Started = QStringLiteral("20000 Проверка контрольных сумм файлов ПО Rozuduz Ivezuru начата.");
const QString Finished = QStringLiteral("20000 Проверка контрольных сумм файлов ПО Rozuduz Ivezuru завершена.");
const QString Wait = QStringLiteral("wait: Контроль целостности / Выполняется контроль целостности файлов ПО Rozuduz Ivezuru. Пожалуйста, подождите...");
const QString Summary = QStringLiteral("information: Проверка контрольных сумм файлов ПО Rozuduz Ivezuru завершена.\nПодробности смотрите в журнале регистрации событий.");

TEST_F(IntegrityControlTest, WithoutReferenceGroupRefusesBeforeAnyThread)
{
    run(false);
    const QString text = QStringLiteral("Не возможно выполнить контроль целостности. Отсутствуют эталонные контрольные суммы.");
    EXPECT_EQ(log.records, QStringList{QStringLiteral("50000 ") + text});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("critical: ") + text});
}

TEST_F(IntegrityControlTest, AllMatchingGivesTwoInfoLinesAndTheSummary)
{
    write("config.ini", "[hash]\n/a.bin=" + AbcDigest + "\n%DRIVER%\\x.sys="
                            + AbcDigest);
    run(true);
    EXPECT_EQ(log.records, (QStringList{Started, QStringLiteral("20000 Целостность файлов ПО Rozuduz Ivezuru не нарушена."), Finished}));
    EXPECT_EQ(boxes, (QStringList{Wait, Summary}));
}

TEST_F(IntegrityControlTest, DeviatingFilesAreLoggedInListOrder)
{
    // The first /a.bin mismatches and the second matches. Only deviating entries are logged, one
    // line each, in list order.
    write("config.ini", "[hash]\n/a.bin=00\n/a.bin=" + AbcDigest + "\n/gone=1\n/sub=1\n");
    run(true);
    EXPECT_EQ(log.records, (QStringList{
                               Started,
                               QStringLiteral("30000 Файл: /a.bin не соответствует эталонной контрольной сумме."),
                               QStringLiteral("30000 Файл: /gone не был найден."),
                               QStringLiteral("30000 Для файла: /sub не удалось вычислить контрольную сумму."),
                               Finished,
                           }));
    EXPECT_EQ(boxes.last(), Summary);
}

TEST_F(IntegrityControlTest, MissingProgramFolderIsReported)
{
    write("config.ini", "[hash]\n/a.bin=1\n");
    IntegrityControl control(ui());
    QSignalSpy reported(&control, &IntegrityControl::reported);
    control.start(QString::fromStdString(path("nowhere")), QString::fromStdString(configPath()), true);
    ASSERT_TRUE(VorlenTest::waitFor([&] { return reported.count() == 1; }, 30s));
    // Index 1 is the line right after the start line.
    EXPECT_EQ(log.records.at(1), QStringLiteral("30000 Путь: %1 не был найден.").arg(QString::fromStdString(path("nowhere"))));
}

TEST_F(IntegrityControlTest, NothingToCheckGivesTheFailureBoxOnly)
{
    // [HASH] is not read and the only entry has no reference, so there is nothing to check. The
    // run logs no finished line and shows a failure box instead of the summary.
    write("config.ini", "[HASH]\n/a.bin=1\n[hash]\n/a.bin=\n");
    run(true);
    EXPECT_EQ(log.records, QStringList{Started});
    EXPECT_EQ(boxes, (QStringList{Wait, QStringLiteral("critical: Не удалось провести контроль целостности файлов ПО Rozuduz Ivezuru")}));
}

TEST_F(IntegrityControlTest, NoProgramLogStillShowsTheBoxes)
{
    // With no program log set, the mismatching /a.bin still ends in the usual summary box.
    globalLog.store(nullptr);
    write("config.ini", "[hash]\n/a.bin=1\n");
    run(true);
    EXPECT_TRUE(log.records.isEmpty());
    EXPECT_EQ(boxes, (QStringList{Wait, Summary}));
}

TEST_F(IntegrityControlTest, WorkerResultsAreEmptyUntilItRan)
{
    write("config.ini", "[hash]\n/a.bin=" + AbcDigest + "\n");
    ControlHashThread thread(QString::fromStdString(programFolder()), QString::fromStdString(configPath()));
    // Before the thread has started, results() can already be called and is empty.
    EXPECT_TRUE(thread.results().isEmpty());
    QSignalSpy finished(&thread, &QThread::finished);
    thread.start();
    ASSERT_TRUE(VorlenTest::waitFor([&] { return finished.count() == 1; }, 30s));
    EXPECT_EQ(thread.results(), (IntegrityResults{{"/a.bin", IntegrityMatch}}));
}

} // namespace
