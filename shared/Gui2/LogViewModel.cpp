#include "LogViewModel.h"

#include "TraceLog.h"

#include <QDebug>

namespace Vorlen::Shared::Gui2 {

LogViewModel::LogViewModel(QObject *parent)
    : QStandardItemModel(parent)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::LogViewModel::LogViewModel";
    setColumnCount(1);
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

QStandardItem *LogViewModel::createRow(const LogViewRecord &record)
{
    auto *row = new QStandardItem;
    row->setEditable(false);
    row->setData(record.dateTime, DateFullRole);
    row->setData(record.dateTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), DateRole);
    row->setData(record.type, TypeRole);
    row->setData(record.message, MessageRole);
    row->setData(record.color, ColorRole);
    return row;
}

void LogViewModel::appendLine(const QString &line)
{
    if (!isLogRecordLine(line))
        return;
    appendItem(new LogViewItem(line, this));
}

void LogViewModel::appendLines(const QStringList &lines)
{
    QList<QStandardItem *> rows;
    rows.reserve(lines.size());
    for (const QString &line : lines) {
        if (isLogRecordLine(line))
            rows.append(createRow((new LogViewItem(line, this))->record()));
    }
    appendRows(rows);
}

void LogViewModel::appendItem(LogViewItem *item)
{
    if (item)
        appendRow(createRow(item->record()));
}

void LogViewModel::appendRows(const QList<QStandardItem *> &rows)
{
    if (!rows.isEmpty())
        invisibleRootItem()->appendRows(rows);
}

QVariant LogViewModel::data(const QModelIndex &index, int role) const
{
    const QStandardItem *row = index.isValid() ? itemFromIndex(index) : nullptr;
    if (!row) {
        qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::LogViewModel::data: logItem is NULL";
        return {};
    }
    switch (role) {
    case DateFullRole:
        return row->data(DateFullRole).toDateTime();
    case DateRole:
    case TypeRole:
    case MessageRole:
    case ColorRole:
        return row->data(role).toString();
    default:
        return {};
    }
}

} // namespace Vorlen::Shared::Gui2
