// Reads the program log file into a list of lines, off the GUI thread.
#pragma once

#include <QFile>
#include <QStringList>
#include <QThread>

#include <memory>
#include <mutex>

namespace Vorlen::Shared::Gui2 {

class ReadLogFileThread : public QThread {
    Q_OBJECT
public:
    explicit ReadLogFileThread(const QString &path, QObject *parent = nullptr);
    ~ReadLogFileThread() override;

    // Opens the file now and fixes what run() reads: the bytes present at this moment,
    // whatever is appended or rolled over later. Without it run() reads the whole file as
    // it finds it. False when the file cannot be opened (run() then yields no lines).
    bool openSnapshot();

    QString path() const { return path_; }
    // The lines read, line ends removed; valid after the thread has finished. A file that
    // opens yields at least one (possibly empty) line.
    QStringList records() const;

protected:
    void run() override;

private:
    QString path_;
    // Filled by run() in a list of its own and handed over whole under the lock: the
    // reader never depends on the thread's end being seen through QThread::wait() alone.
    mutable std::mutex recordsMutex_;
    QStringList records_;
    std::unique_ptr<QFile> file_;
    qint64 limit_ = -1; // bytes to read, -1 for all
    bool snapshotTaken_ = false;
};

} // namespace Vorlen::Shared::Gui2
