#include "SortFilterModel.h"

#include "LogViewModel.h"
#include "TraceLog.h"

#include <QDateTime>
#include <QDebug>

namespace Vorlen::Shared::Gui2 {

SortFilterModel::SortFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::SortFilterModel::SortFilterModel";
}

void SortFilterModel::sort(int column, Qt::SortOrder order)
{
    // The base sort is always on proxy column 0 and skips the work when column and order
    // are unchanged, so a change of the logical column alone has to re-sort explicitly.
    const bool sameBaseSort = QSortFilterProxyModel::sortColumn() == 0 && sortOrder() == order;
    const bool logicalChanged = column != sortColumn_;
    sortColumn_ = column;
    QSortFilterProxyModel::sort(0, order);
    // An unknown logical column compares every pair equal, which leaves the order as it is.
    if (sameBaseSort && logicalChanged && sortColumn_ >= DateColumn && sortColumn_ <= MessageColumn)
        invalidate();
}

void SortFilterModel::SetFilterType(const QString &type)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::SortFilterModel::SetFilterType";
    filterType_ = type;
    invalidateFilter();
}

bool SortFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QModelIndex l = left.sibling(left.row(), 0);
    const QModelIndex r = right.sibling(right.row(), 0);
    // The viewer's own model compares its compact records directly: the same order, without
    // building two values per comparison.
    if (const auto *model = qobject_cast<const LogViewModel *>(sourceModel())) {
        const LogViewRows &rows = model->rows();
        switch (sortColumn_) {
        case DateColumn:
            return rows.timeLess(l.row(), r.row());
        case TypeColumn:
            return rows.typeLess(l.row(), r.row());
        case MessageColumn:
            return rows.messageLess(l.row(), r.row());
        default:
            return false;
        }
    }
    switch (sortColumn_) {
    case DateColumn: {
        // Exact to the millisecond; an invalid date-time sorts before every valid one.
        const QDateTime a = l.data(LogViewModel::DateFullRole).toDateTime();
        const QDateTime b = r.data(LogViewModel::DateFullRole).toDateTime();
        if (!a.isValid() || !b.isValid())
            return !a.isValid() && b.isValid();
        return a < b;
    }
    case TypeColumn:
        return l.data(LogViewModel::TypeRole).toString() < r.data(LogViewModel::TypeRole).toString();
    case MessageColumn:
        return l.data(LogViewModel::MessageRole).toString() < r.data(LogViewModel::MessageRole).toString();
    default:
        return false;
    }
}

bool SortFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const QString message = index.data(LogViewModel::MessageRole).toString();
    const QString type = index.data(LogViewModel::TypeRole).toString();
    const QRegularExpression &filter = filterRegularExpression();
    if (!filter.pattern().isEmpty() && !filter.match(message).hasMatch())
        return false;
    return type.contains(filterType_, Qt::CaseSensitive);
}

} // namespace Vorlen::Shared::Gui2
