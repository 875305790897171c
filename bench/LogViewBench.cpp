// Time until a full program log (10 MiB, about 90 000 records) is in the event log viewer,
// with the viewer shown, the longest pause of the GUI event loop meanwhile, and the heap the
// loaded log adds to the shown viewer (malloc's count of bytes in use, after the loader
// threads are gone).
#include "BenchRatios.h"
#include "FileLogger.h"
#include "GuiLibrary.h"
#include "LogViewDialog.h"
#include "LogViewModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <malloc.h>
#include <cstdio>

namespace {

using namespace Vorlen::Shared::Gui2;

// Bytes malloc has handed out and not got back (small blocks and mmapped ones).
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
}

bool ensureApplication()
{
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
        static int argc = 1;
        static char name[] = "vorlen-bench";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives for the rest of the run
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        registerGuiLibrary(QCoreApplication::applicationDirPath() + QStringLiteral("/qml/base"));
    }
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// A log of about `bytes` bytes in the program's line layout, with the odd continuation
// line; returns the number of lines written.
int writeLog(const QString &path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    static const char *levels[] = {"INFO", "WARN", "ERROR", "DEBUG"};
    int lines = 0;
    for (int i = 0; f.size() < bytes; ++i, ++lines) {
        const QString line = QStringLiteral("%1/12/26 %2:%3:%4.%5 [%6] - Vorlen [path:/run/vorlen/devices/vorlen-%7] "
                                            "событие номер %8 \n")
                                 .arg(1 + i / 86400 % 28, 2, 10, QLatin1Char('0'))
                                 .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
                                 .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 1000, 3, 10, QLatin1Char('0'))
                                 .arg(QLatin1String(levels[i % 4]))
                                 .arg(i % 97, 10, 10, QLatin1Char('0'))
                                 .arg(i);
        f.write(line.toUtf8());
        if (i % 500 == 0) {
            f.write("second line of a message\n");
            ++lines;
        }
    }
    return lines;
}

void BM_LogViewLoad(benchmark::State &state)
{
    if (!ensureApplication()) {
        state.SkipWithError("another benchmark made a non-GUI application object");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("workstation.log"));
    const qint64 size = VorlenBench::quickMode() ? (1 << 20) : 10485760;
    const int lines = writeLog(path, size);

    double loadSeconds = 0;
    qint64 longestStallMs = 0;
    qint64 heapAdded = 0;
    int records = 0;
    for (auto _ : state) {
        FileLogger logger(path.toStdString(), LogInfo, nullptr);
        LogViewDialog dialog(QStringLiteral("Журнал регистрации событий"), nullptr);
        dialog.show();
        QCoreApplication::processEvents();
        const qint64 heapBefore = heapInUse();

        // A fine timer: the largest gap between its ticks is the longest time the event
        // loop could not serve anything else.
        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 stall = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(2);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            stall = std::max(stall, now - lastTick);
            lastTick = now;
        });

        QEventLoop loop;
        QObject::connect(&dialog, &LogViewDialog::logLoaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit); // never wait forever
        clock.start();
        ticker.start();
        dialog.startLogging(&logger);
        loop.exec();
        const qint64 elapsed = clock.elapsed();
        ticker.stop();
        stall = std::max(stall, elapsed - lastTick);

        state.SetIterationTime(static_cast<double>(elapsed) / 1000.0);
        if (dialog.isLoading()) {
            state.SkipWithError("the log did not finish loading within 120 s");
            globalLog.store(nullptr);
            return;
        }
        // The loader threads delete themselves later; what stays is the loaded log.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        heapAdded = std::max(heapAdded, heapInUse() - heapBefore);
        records = dialog.model()->rowCount();
        loadSeconds = std::max(loadSeconds, elapsed / 1000.0);
        longestStallMs = std::max(longestStallMs, stall);
        benchmark::DoNotOptimize(dialog.model()->rowCount());
        globalLog.store(nullptr);
    }
    state.counters["lines"] = lines;
    state.counters["load_s"] = loadSeconds;
    state.counters["stall_ms"] = static_cast<double>(longestStallMs);
    state.counters["heap_MiB"] = static_cast<double>(heapAdded) / 1048576.0;
    state.SetBytesProcessed(state.iterations() * size);
    std::printf("logview: %d records (%d lines, %.1f MiB) loaded in %.2f s (goal <= 1 s), longest event-loop "
                "stall %lld ms (goal <= 50 ms), heap added %.1f MiB (goal <= 25 MiB), %.0f bytes per record\n",
                records, lines, size / 1048576.0, loadSeconds, static_cast<long long>(longestStallMs),
                static_cast<double>(heapAdded) / 1048576.0,
                records > 0 ? static_cast<double>(heapAdded) / records : 0.0);
    std::fflush(stdout);
}
BENCHMARK(BM_LogViewLoad)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
