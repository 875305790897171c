// Records per second written by the program log, from one thread and from several at once
// (all threads share the appender's lock). The file rolls over at 10 MiB as it would in use.
#include "FileLogger.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

FileLogger &benchLogger()
{
    static QTemporaryDir dir;
    static std::unique_ptr<FileLogger> logger =
        std::make_unique<FileLogger>(dir.filePath(QStringLiteral("workstation.log")).toStdString(), LogTrace, nullptr);
    return *logger;
}

void BM_FileLoggerRecord(benchmark::State &state)
{
    FileLogger &log = benchLogger();
    const std::string message = toLogString(QStringLiteral("Vorlen [path:/run/vorlen/devices/vorlen-0000000042] подключено"));
    for (auto _ : state)
        benchmark::DoNotOptimize(log.toLogRecord(LogInfo, message));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FileLoggerRecord)->Threads(1)->Threads(8)->UseRealTime();

} // namespace
