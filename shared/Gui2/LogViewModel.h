// The rows of the event log viewer: one row per shown log record, in arrival order.
//
// The records are kept compactly (LogViewRows: about 24 bytes plus the UTF-8 message per
// record) and the role values are built when asked for; nothing is allocated per row.
#pragma once

#include "LogViewItem.h"
#include "LogViewRows.h"

#include <QAbstractListModel>
#include <QStringList>

namespace Vorlen::Shared::Gui2 {

class LogViewModel : public QAbstractListModel {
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
    // Adds a row with the item's values; the item stays with whoever owns it.
    void appendItem(const LogViewItem *item);
    // Adds prepared rows (a loader thread's batch) in one insertion.
    void appendRows(const LogViewRows &rows);
    // Gives back the spare room of the row storage (after a bulk load).
    void squeeze() { rows_.squeeze(); }

    const LogViewRows &rows() const { return rows_; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    LogViewRows rows_;
};

} // namespace Vorlen::Shared::Gui2
