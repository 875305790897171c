#include "LogViewDialog.h"

#include "AppendLogRecordThread.h"
#include "FileLogger.h"
#include "GuiLibrary.h"
#include "LogViewModel.h"
#include "ReadLogFileThread.h"
#include "SortFilterModel.h"
#include "TraceLog.h"

#include <QDebug>
#include <QQmlContext>
#include <QQuickWidget>
#include <QThread>

namespace Vorlen::Shared::Gui2 {

LogViewDialog::LogViewDialog(const QString &title, ILog *logger, QWidget *parent)
    : BaseDialog(parent)
    , title_(title)
    , model_(new LogViewModel(this))
    , proxy_(new SortFilterModel(this))
{
    proxy_->setSourceModel(model_);
    proxy_->setDynamicSortFilter(true);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy_->sort(SortFilterModel::DateColumn, Qt::DescendingOrder);
    declarativeView()->rootContext()->setContextProperty(QStringLiteral("proxyModel"), proxy_);
    setLogger(logger);
    resize(900, 500);
    setQML(qmlFolder() + QStringLiteral("/LogViewDialog.qml"));
}

LogViewDialog::~LogViewDialog()
{
    // Stop the loaders before the model goes: their batches would have nowhere to go.
    delete appender_.data();
    delete reader_.data();
    // Never leave the process-wide sink pointing at a destroyed viewer.
    ILog *self = this;
    globalLog.compare_exchange_strong(self, logger());
}

void LogViewDialog::initialize()
{
    BaseDialog::initialize();
    if (!rootObject_)
        return;
    setCaption(title_);
    setSizeGripEnabled(true);
    setMinimumSize(700, 300);
    connect(rootObject_, SIGNAL(sortByColumnSignal(int,int)), this, SLOT(sortSlot(int,int)));
    connect(rootObject_, SIGNAL(filterSignal(QString,QString)), this, SLOT(runTextFilter(QString,QString)));
}

void LogViewDialog::setLogger(ILog *logger)
{
    std::lock_guard lock(mutex_);
    logger_ = logger;
    fileLogger_ = dynamic_cast<FileLogger *>(logger);
    if (logger)
        ILog::setLevel(logger->level);
}

ILog *LogViewDialog::logger() const
{
    std::lock_guard lock(mutex_);
    return logger_;
}

void LogViewDialog::setLevel(int newLevel)
{
    std::lock_guard lock(mutex_);
    ILog::setLevel(newLevel);
}

void LogViewDialog::startLogging(FileLogger *fileLogger)
{
    if (!fileLogger || loading_)
        return;
    loading_ = true;
    reader_ = new ReadLogFileThread(QString::fromStdString(fileLogger->fileName()), this);
    {
        // Under the lock no record can pass: the file part fixed here holds every record
        // written before, and every later one comes through toLog.
        std::lock_guard lock(mutex_);
        logger_ = fileLogger;
        fileLogger_ = fileLogger;
        ILog::setLevel(fileLogger->level);
        reader_->openSnapshot();
        globalLog.store(this);
    }
    connect(reader_.data(), &QThread::finished, this, &LogViewDialog::fileRead);
    reader_->start();
}

void LogViewDialog::fileRead()
{
    if (!reader_)
        return;
    appender_ = new AppendLogRecordThread(reader_->records(), this);
    reader_->deleteLater();
    connect(appender_.data(), &AppendLogRecordThread::batchReady, this, &LogViewDialog::takeBatch);
    connect(appender_.data(), &QThread::finished, this, &LogViewDialog::loadFinished);
    appender_->start();
}

void LogViewDialog::takeBatch()
{
    if (appender_)
        model_->appendRows(appender_->takeBatch());
}

void LogViewDialog::loadFinished()
{
    if (appender_) {
        for (auto rows = appender_->takeBatch(); !rows.isEmpty(); rows = appender_->takeBatch())
            model_->appendRows(rows);
        appender_->deleteLater();
        model_->squeeze();
    }
    loading_ = false;
    emit logLoaded();
}

void LogViewDialog::toLog(int level, const std::string &message)
{
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        if (!logger_)
            return; // nowhere to write it: the record is lost
        if (!fileLogger_) {
            // Only records as the file logger wrote them are shown.
            logger_->toLog(level, message);
            return;
        }
        // The file logger hands back exactly the line this call wrote, or nothing when the
        // record was not written (unknown level number, below its threshold).
        const std::string written = fileLogger_->toLogRecord(level, message);
        if (written.empty() || level < ILog::level)
            return;
        pending_.append(QString::fromUtf8(written.data(), static_cast<qsizetype>(written.size())));
        schedule = !flushScheduled_;
        flushScheduled_ = true;
    }
    // The model belongs to the GUI thread: records logged there appear at once, records
    // from other threads follow with the next turn of its event loop.
    if (QThread::currentThread() == thread())
        flushPending();
    else if (schedule)
        QMetaObject::invokeMethod(this, &LogViewDialog::flushPending, Qt::QueuedConnection);
}

void LogViewDialog::flushPending()
{
    QStringList lines;
    {
        std::lock_guard lock(mutex_);
        lines.swap(pending_);
        flushScheduled_ = false;
    }
    model_->appendLines(lines);
}

void LogViewDialog::sortSlot(int column, int order)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::LogViewDialog::sortSlot" << column << order;
    proxy_->sort(column, order == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void LogViewDialog::runTextFilter(const QString &text, const QString &type)
{
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy_->setFilterFixedString(text);
    proxy_->SetFilterType(type);
}

void LogViewDialog::appendRecord(const QString &line)
{
    model_->appendLine(line);
}

} // namespace Vorlen::Shared::Gui2
