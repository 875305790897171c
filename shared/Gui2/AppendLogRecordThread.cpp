#include "AppendLogRecordThread.h"

#include "LogViewItem.h"
#include "TraceLog.h"


namespace Vorlen::Shared::Gui2 {

namespace {
constexpr std::size_t MaxWaitingBatches = 2;
}

AppendLogRecordThread::AppendLogRecordThread(const QStringList &records, QObject *parent)
    : QThread(parent)
    , records_(records)
{
}

AppendLogRecordThread::~AppendLogRecordThread()
{
    stop();
    wait();
    // The thread's last use of this object is under mutex_: taking it once more orders that
    // use before the object goes, also for checkers that cannot see into QThread::wait().
    const std::lock_guard lock(mutex_);
}

void AppendLogRecordThread::setBatchSize(int rows)
{
    batchSize_ = std::max(1, rows);
}

void AppendLogRecordThread::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    spaceFree_.notify_all();
}

LogViewRows AppendLogRecordThread::takeBatch()
{
    LogViewRows batch;
    {
        std::lock_guard lock(mutex_);
        if (ready_.empty())
            return batch;
        batch = std::move(ready_.front());
        ready_.pop_front();
    }
    spaceFree_.notify_one();
    return batch;
}

void AppendLogRecordThread::run()
{
    qCDebug(lcVorlenGui) << "AppendLogRecordThread::run";
    LogViewRows batch;
    // Hands the batch over once there is room; false when the thread is being stopped.
    auto deliver = [this, &batch]() {
        {
            std::unique_lock lock(mutex_);
            spaceFree_.wait(lock, [this] { return stopping_ || ready_.size() < MaxWaitingBatches; });
            if (stopping_)
                return false;
            ready_.push_back(std::move(batch));
        }
        batch = {};
        emit batchReady();
        return true;
    };

    LogViewRecord record;
    for (qsizetype i = records_.size() - 1; i >= 0; --i) {
        if (!parseLogRecordLine(records_.at(i), &record))
            continue;
        batch.append(record);
        if (batch.size() >= batchSize_ && !deliver())
            break;
    }
    if (!batch.isEmpty())
        deliver();
}

} // namespace Vorlen::Shared::Gui2
