// The rows of the event log viewer: one row per shown log record, in arrival order.
#pragma once

#include "LogViewItem.h"

#include <QList>
#include <QStandardItemModel>

namespace Vorlen::Shared::Gui2 {

class LogViewModel : public QStandardItemModel {
    Q_OBJECT
public:
    // Row roles and the names QML uses for them.
    enum Roles {
        DateFullRole = Qt::UserRole + 1, // "dateFull_": QDateTime
        DateRole,                        // "date_": "dd.MM.yyyy hh:mm:ss"
        TypeRole,                        // "type_"
        MessageRole,                     // "message_"
        ColorRole,                       // "color_": #rrggbb
    };

    explicit LogViewModel(QObject *parent = nullptr);

    // Adds a row for a log record line; other lines are ignored.
    void appendLine(const QString &line);
    // Adds a row for each log record line among lines, all in one insertion.
    void appendLines(const QStringList &lines);
    // Adds a row with the item's values; the item stays a child of whoever owns it.
    void appendItem(LogViewItem *item);
    // Adds prepared rows (see createRow) in one insertion; the model takes them over.
    void appendRows(const QList<QStandardItem *> &rows);

    // A row item carrying the five roles of a record. Building rows needs no model, so a
    // loader thread can prepare them and hand them over in batches.
    static QStandardItem *createRow(const LogViewRecord &record);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace Vorlen::Shared::Gui2
