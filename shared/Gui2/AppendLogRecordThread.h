// Turns the lines of the log file into viewer rows off the GUI thread and hands them over
// in batches, newest record first, so the top of the view fills at once and the GUI thread
// only inserts ready rows.
#pragma once

#include "LogViewRows.h"

#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace Vorlen::Shared::Gui2 {

class AppendLogRecordThread : public QThread {
    Q_OBJECT
public:
    explicit AppendLogRecordThread(const QStringList &records, QObject *parent = nullptr);
    // Stops the work early if needed; rows not taken are dropped.
    ~AppendLogRecordThread() override;

    // Rows per batch (default 1000); set before start().
    void setBatchSize(int rows);

    // The next ready batch (rows for LogViewModel::appendRows), or an empty one. At most two batches wait at a time: taking one lets the
    // thread prepare the next, so a slow consumer holds the producer back instead of
    // flooding its event queue.
    LogViewRows takeBatch();

signals:
    // One batch more is ready; emitted once per batch.
    void batchReady();

protected:
    void run() override;

private:
    void stop();

    const QStringList records_;
    int batchSize_ = 1000;
    std::mutex mutex_;
    std::condition_variable spaceFree_;
    std::deque<LogViewRows> ready_;
    bool stopping_ = false;
};

} // namespace Vorlen::Shared::Gui2
