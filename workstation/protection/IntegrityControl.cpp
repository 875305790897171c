/*
 * Drives one integrity check from the user's request to its report. start refuses when there are
 * no reference checksums. Otherwise it creates a ControlHashThread, connects its finished signal,
 * and either hands the thread to the wait-dialog callback or starts it directly. threadFinished
 * takes the thread's results and passes them to report, which logs each deviation and ends with a
 * message box. reported is emitted on every path through report.
 */
#include "IntegrityControl.h"

#include "ControlHashThread.h"
#include "ILog.h"
#include "TraceLog.h"

#include <QDebug>

namespace {
const QString NoReferenceText = QStringLiteral(
    "Не возможно выполнить контроль целостности. Отсутствуют эталонные контрольные суммы.");
const QString WaitTitle = QStringLiteral("Контроль целостности");
const QString WaitText = QStringLiteral(
    "Выполняется контроль целостности файлов ПО Rozuduz Ivezuru. Пожалуйста, подождите...");
const QString StartedText = QStringLiteral("Проверка контрольных сумм файлов ПО Rozuduz Ivezuru начата.");
const QString FailedText = QStringLiteral("Не удалось провести контроль целостности файлов ПО Rozuduz Ivezuru");
const QString IntactText = QStringLiteral("Целостность файлов ПО Rozuduz Ivezuru не нарушена.");
const QString FinishedText = QStringLiteral("Проверка контрольных сумм файлов ПО Rozuduz Ivezuru завершена.");
const QString DetailsText = QStringLiteral(
    "Проверка контрольных сумм файлов ПО Rozuduz Ivezuru завершена.\n"
    "Подробности смотрите в журнале регистрации событий.");
} // namespace

IntegrityControl::IntegrityControl(IntegrityControlUi ui, QObject *parent)
    : QObject(parent)
    , ui_(std::move(ui))
{
}

IntegrityControl::~IntegrityControl() = default;

void IntegrityControl::start(const QString &programFolder, const QString &configPath, bool hashGroupPresent)
{
    // The refusal is logged as FATAL even when no critical callback is set.
    if (!hashGroupPresent) {
        logRecord(LogFatal, NoReferenceText);
        if (ui_.critical)
            ui_.critical(NoReferenceText);
        return;
    }
    // A second start while the thread is still running is ignored, with no log record and no
    // signal.
    if (thread_ && thread_->isRunning())
        return; // one check at a time
    // The previous check has long been reported; only the newest thread is kept.
    delete thread_.data();
    // This object is the thread's parent, so a thread that is never replaced is freed with it. The
    // QPointer turns null if the thread is deleted elsewhere.
    thread_ = new ControlHashThread(programFolder, configPath, this);
    // The connection is made before the thread can start, so even a very fast check still reaches
    // threadFinished.
    connect(thread_.data(), &QThread::finished, this, &IntegrityControl::threadFinished);
    logRecord(LogInfo, StartedText);
    // With runWait set, the callback starts the thread and returns after it ends; otherwise the
    // thread is started here and start returns at once.
    if (ui_.runWait)
        ui_.runWait(WaitTitle, WaitText, thread_.data());
    else
        thread_->start();
}

void IntegrityControl::threadFinished()
{
    qCDebug(lcVorlenProtection) << "IntegrityControl::threadFinished";
    // sender() identifies the thread that finished; a direct call without a sender ends in the
    // null branch.
    auto *thread = qobject_cast<ControlHashThread *>(sender());
    if (!thread) {
        qCDebug(lcVorlenProtection) << "IntegrityControl::threadFinished: thread pointer is NULL";
        return;
    }
    report(thread->results());
}

void IntegrityControl::report(const IntegrityResults &results)
{
    // An empty list is treated as a failed check: only the failure box is shown, nothing is
    // logged, but reported still fires.
    if (results.isEmpty()) {
        if (ui_.critical)
            ui_.critical(FailedText);
        emit reported();
        return;
    }
    bool problem = false;
    for (const IntegrityResult &result : results) {
        const QString text = integrityLogText(result);
        // integrityLogText is empty for matches and unknown codes, so those entries are neither
        // logged nor counted as problems.
        if (text.isEmpty())
            continue;
        problem = true;
        logRecord(LogWarn, text);
    }
    // The intact record is written only when every result had empty text; the finished record and
    // the details box follow in both cases.
    if (!problem)
        logRecord(LogInfo, IntactText);
    logRecord(LogInfo, FinishedText);
    if (ui_.information)
        ui_.information(DetailsText);
    emit reported();
}
