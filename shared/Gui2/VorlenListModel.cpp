/*
 * Flat list model over owned VorlenDeviceItem pointers. Rows are added by appendRecord or
 * appendRow, found by serial number through rowOf or infoById, and changed in place. Each item's
 * own dataChanged() is relayed by handleItemChange() as the model's dataChanged() for that row, so
 * QML delegates refresh. Role names come once from the constructor's prototype.
 */
#include "VorlenListModel.h"

#include "TraceLog.h"

#include <QDebug>
#include <QQmlEngine>

namespace Vorlen::Shared::Gui2 {

VorlenListModel::VorlenListModel(VorlenDeviceItem *prototype, QObject *parent)
    : QAbstractListModel(parent)
{
    // With a null prototype roleNames_ stays empty and QML delegates find no named roles; the
    // prototype itself never becomes a row.
    if (prototype) {
        roleNames_ = prototype->roleNames();
        prototype->setParent(this);
    }
}

int VorlenListModel::rowCount(const QModelIndex &) const
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::VorlenListModel::rowCount";
    return int(items_.size());
}

QVariant VorlenListModel::data(const QModelIndex &index, int role) const
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::VorlenListModel::data" << index.row() << role;
    if (index.row() < 0 || index.row() >= items_.size())
        return QVariant();
    return items_.at(index.row())->data(role);
}

QHash<int, QByteArray> VorlenListModel::roleNames() const
{
    return roleNames_;
}

VorlenDeviceItem *VorlenListModel::get(int row) const
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::VorlenListModel::get" << row;
    if (row < 0 || row >= items_.size())
        return nullptr;
    return items_.at(row);
}

void VorlenListModel::setSelectedRow(int row)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::VorlenListModel::setSelectedRow" << row;
    selectedRow_ = row;
}

void VorlenListModel::appendRecord(const DeviceView &info, bool registered)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::VorlenListModel::appendRecord";
    appendRow(new VorlenDeviceItem(info, registered, this));
}

void VorlenListModel::appendRow(VorlenDeviceItem *item)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::VorlenListModel::appendRow";
    if (!item)
        return;
    item->setParent(this);
    // Items reach QML through get(); the model keeps them, the script engine must not.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    // The count is taken before the append, so the new row index equals the old count: with three
    // rows the item goes in at row 3.
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    connect(item, &VorlenDeviceItem::dataChanged, this, &VorlenListModel::handleItemChange);
    items_.append(item);
    endInsertRows();
}

bool VorlenListModel::removeRecord(const DeviceView &info)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::VorlenListModel::removeRecord";
    return removeRow(rowOf(info));
}

bool VorlenListModel::removeRow(int row)
{
    if (row < 0 || row >= items_.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    // The item is taken out and deleted between begin and end, and removedRow() reports the old
    // index after views have dropped the row.
    VorlenDeviceItem *item = items_.takeAt(row);
    delete item;
    endRemoveRows();
    emit removedRow(row);
    return true;
}

int VorlenListModel::updateRecord(const DeviceView &info, bool registered)
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::VorlenListModel::updateRecord";
    const int row = rowOf(info);
    if (row == -1)
        return -1;
    // updateDeviceItem() emits the item's signal, which reaches handleItemChange() in this thread
    // before updatedRow() below.
    items_.at(row)->updateDeviceItem(info, registered);
    emit updatedRow(row);
    return 0;
}

int VorlenListModel::rowOf(const DeviceView &info) const
{
    for (int row = 0; row < items_.size(); ++row) {
        if (items_.at(row)->info().serialNumber == info.serialNumber)
            return row;
    }
    return -1;
}

DeviceView VorlenListModel::infoById(const QString &id) const
{
    bool ok = false;
    // The id is parsed as decimal: "0000012345" gives 12345 and matches that serial, while "12a"
    // or an empty id fails and returns the invalid record.
    const uint serial = id.toUInt(&ok, 10);
    if (!ok)
        return DeviceView();
    for (const VorlenDeviceItem *item : items_) {
        if (item->info().serialNumber == serial)
            return item->info();
    }
    return DeviceView();
}

void VorlenListModel::handleItemChange()
{
    // indexOf gives -1 when the sender is not a listed row, such as the prototype or a direct
    // call, and then nothing is emitted.
    const int row = int(items_.indexOf(qobject_cast<VorlenDeviceItem *>(sender())));
    if (row < 0)
        return;
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed);
}

} // namespace Vorlen::Shared::Gui2
