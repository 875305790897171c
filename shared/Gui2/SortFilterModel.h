// Sorting and filtering of the event log rows. All values live in column 0 of the source
// model; the logical sort column only chooses the role compared.
#pragma once

#include <QSortFilterProxyModel>

namespace Vorlen::Shared::Gui2 {

class SortFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    // Logical columns: date and time, type, message.
    enum Column { DateColumn = 0, TypeColumn = 1, MessageColumn = 2 };

    explicit SortFilterModel(QObject *parent = nullptr);

    // Sorts by a logical column; a column outside 0..2 keeps the arrival order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumnLogical() const { return sortColumn_; }

    // Shows only rows whose type contains the text (case-sensitive); empty shows all.
    void SetFilterType(const QString &type);
    QString filterType() const { return filterType_; }

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int sortColumn_ = -1;
    QString filterType_;
};

} // namespace Vorlen::Shared::Gui2
