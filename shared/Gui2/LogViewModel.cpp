/*
 * Turns log lines, items and prepared batches into rows of a flat list model and serves each row's
 * values to QML under the role names. Every way of adding ends in appendRows. It checks that the
 * storage can take the whole batch, then wraps one append in beginInsertRows and endInsertRows, so
 * a view sees each batch as one insertion at the end. Values are built from the compact storage on
 * each data() call.
 */
#include "LogViewModel.h"

#include "TraceLog.h"

#include <QDebug>

namespace Vorlen::Shared::Gui2 {

LogViewModel::LogViewModel(QObject *parent)
    : QAbstractListModel(parent)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::LogViewModel::LogViewModel";
}

QHash<int, QByteArray> LogViewModel::roleNames() const
{
    return {
        {DateFullRole, "dateFull_"},
        {DateRole, "date_"},
        {TypeRole, "type_"},
        {MessageRole, "message_"},
        {ColorRole, "color_"},
    };
}

void LogViewModel::appendLine(const QString &line)
{
    LogViewRecord record;
    if (!parseLogRecordLine(line, &record))
        return;
    LogViewRows row;
    row.append(record);
    appendRows(row);
}

void LogViewModel::appendLines(const QStringList &lines)
{
    LogViewRows batch;
    // One record is reused for every line: parseLogRecordLine only changes it when it returns
    // true, and only then is it appended, so a rejected line never repeats the previous values.
    LogViewRecord record;
    for (const QString &line : lines) {
        if (parseLogRecordLine(line, &record))
            batch.append(record);
    }
    appendRows(batch);
}

void LogViewModel::appendItem(const LogViewItem *item)
{
    if (!item)
        return;
    LogViewRows row;
    row.append(item->record());
    appendRows(row);
}

void LogViewModel::appendRows(const LogViewRows &rows)
{
    if (rows.isEmpty())
        return;
    // A batch that does not fit is dropped whole, with a warning, so the view is never told of
    // rows that were not stored.
    if (!rows_.canAppend(rows)) {
        qWarning() << "Vorlen::Shared::Gui2::LogViewModel::appendRows: the log view is full";
        return;
    }
    const int first = rowCount();
    // The new rows are first..first+n-1; with 10 rows held and a batch of 3 they are 10..12.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    rows_.append(rows);
    endInsertRows();
}

int LogViewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant LogViewModel::data(const QModelIndex &index, int role) const
{
    // The model check refuses an index made by another model, such as the proxy, whose row would
    // mean something else here.
    if (!index.isValid() || index.model() != this || index.row() >= rows_.size()) {
        qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::LogViewModel::data: logItem is NULL";
        return {};
    }
    const qsizetype row = index.row();
    switch (role) {
    case DateFullRole:
        return rows_.dateTime(row);
    case DateRole:
        return rows_.dateTime(row).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case TypeRole:
        return rows_.type(row);
    case MessageRole:
        return rows_.message(row);
    case ColorRole:
        return rows_.color(row);
    default:
        return {};
    }
}

} // namespace Vorlen::Shared::Gui2
