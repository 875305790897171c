// The event log viewer "Журнал регистрации событий": the program log as a sortable,
// filterable list, and the process-wide log sink that passes every record on to the file
// logger and shows it at once.
#pragma once

#include "BaseDialog.h"
#include "ILog.h"

#include <QPointer>
#include <QStringList>

#include <mutex>

class FileLogger;

namespace Vorlen::Shared::Gui2 {

class AppendLogRecordThread;
class LogViewModel;
class ReadLogFileThread;
class SortFilterModel;

// Root contract of "/LogViewDialog.qml": context property "proxyModel" (rows with the roles
// "dateFull_", "date_", "type_", "message_", "color_"); signals "sortByColumnSignal(int,int)"
// (logical column 0 date, 1 type, 2 message; order 0 ascending, other descending) and
// "filterSignal(QString,QString)" (message text, type; empty shows all); property
// "captionText" (written). The file declares no fixed size: the window is resizable.
class LogViewDialog : public BaseDialog, public ILog {
    Q_OBJECT
public:
    LogViewDialog(const QString &title, ILog *logger, QWidget *parent = nullptr);
    ~LogViewDialog() override;

    // Hands the program log over to the viewer in one step, on the GUI thread: attaches the
    // file logger, fixes the part of its file written so far, makes the viewer the
    // process-wide log sink and loads that part in the background, newest records first.
    // Every record logged from then on reaches the viewer live, so the viewer ends up with
    // each record of the file and each record logged since exactly once. Call it before
    // the viewer is made the sink in any other way.
    void startLogging(FileLogger *fileLogger);
    // True while the file's records are still being loaded.
    bool isLoading() const { return loading_; }

    // The logger records are passed on to (not owned); its threshold becomes the viewer's.
    void setLogger(ILog *logger);
    ILog *logger() const;

    // ILog: passes the record on to the logger; a record the file logger wrote, at or above
    // the threshold, is added to the list as written. Callable from any thread.
    void toLog(int level, const std::string &message) override;
    void setLevel(int level) override;

    LogViewModel *model() const { return model_; }
    SortFilterModel *proxy() const { return proxy_; }

public slots:
    // Sorts by a logical column, ascending for order 0 and descending otherwise.
    void sortSlot(int column, int order);
    // Shows the rows whose message contains text (literally, case ignored) and whose type
    // contains type (case-sensitive).
    void runTextFilter(const QString &text, const QString &type);
    // Adds a log line to the list.
    void appendRecord(const QString &line);

signals:
    // The records of the file have all been loaded.
    void logLoaded();

protected:
    void initialize() override;

private slots:
    void fileRead();
    void takeBatch();
    void loadFinished();
    void flushPending();

private:
    const QString title_;
    LogViewModel *model_ = nullptr;
    SortFilterModel *proxy_ = nullptr;
    QPointer<ReadLogFileThread> reader_;
    QPointer<AppendLogRecordThread> appender_;
    bool loading_ = false;

    // Guards the logger, the threshold and the records waiting for the GUI thread. Held
    // across the pass to the file logger, so records reach the list in the order written.
    mutable std::mutex mutex_;
    ILog *logger_ = nullptr;
    FileLogger *fileLogger_ = nullptr;
    QStringList pending_;
    bool flushScheduled_ = false;
};

} // namespace Vorlen::Shared::Gui2
