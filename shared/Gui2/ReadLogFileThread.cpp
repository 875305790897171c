#include "ReadLogFileThread.h"

#include "TraceLog.h"

#include <QDebug>

#include <algorithm>
#include <limits>

namespace Vorlen::Shared::Gui2 {

namespace {

constexpr qint64 ChunkSize = 1 << 20;

// One line without its line end ("\n" or "\r\n"), decoded as UTF-8 (bad bytes become U+FFFD).
QString decodeLine(const char *data, qsizetype size)
{
    if (size > 0 && data[size - 1] == '\r')
        --size;
    return QString::fromUtf8(data, size);
}

} // namespace

ReadLogFileThread::ReadLogFileThread(const QString &path, QObject *parent)
    : QThread(parent)
    , path_(path)
{
}

ReadLogFileThread::~ReadLogFileThread()
{
    wait();
}

bool ReadLogFileThread::openSnapshot()
{
    snapshotTaken_ = true;
    auto file = std::make_unique<QFile>(path_);
    if (!file->open(QIODevice::ReadOnly))
        return false;
    limit_ = file->size();
    file_ = std::move(file);
    return true;
}

QStringList ReadLogFileThread::records() const
{
    qCDebug(lcVorlenGui) << "ReadLogFileThread::records";
    const std::lock_guard lock(recordsMutex_);
    return records_;
}

void ReadLogFileThread::run()
{
    qCDebug(lcVorlenGui) << "ReadLogFileThread::run";
    QStringList lines;
    const auto publish = [this, &lines] {
        const std::lock_guard lock(recordsMutex_);
        records_.swap(lines);
    };
    if (!file_ && !snapshotTaken_) {
        auto file = std::make_unique<QFile>(path_);
        if (file->open(QIODevice::ReadOnly))
            file_ = std::move(file);
    }
    if (!file_) {
        publish();
        return;
    }

    // Read in chunks and cut at line feeds; a line may span chunks.
    QByteArray pending;
    qint64 left = limit_ < 0 ? std::numeric_limits<qint64>::max() : limit_;
    while (left > 0) {
        const QByteArray chunk = file_->read(std::min(left, ChunkSize));
        if (chunk.isEmpty())
            break;
        left -= chunk.size();
        pending.append(chunk);
        qsizetype start = 0;
        for (qsizetype lf = pending.indexOf('\n'); lf >= 0; lf = pending.indexOf('\n', start)) {
            lines.append(decodeLine(pending.constData() + start, lf - start));
            start = lf + 1;
        }
        pending.remove(0, start);
    }
    // The last line may lack its line end; an empty file still gives one empty line.
    if (!pending.isEmpty() || lines.isEmpty())
        lines.append(decodeLine(pending.constData(), pending.size()));
    file_.reset();
    publish();
}

} // namespace Vorlen::Shared::Gui2
