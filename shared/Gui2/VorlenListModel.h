// The rows of the device manager, published to QML as "vorlenDeviceModel".
#pragma once

#include "VorlenDeviceItem.h"

#include <QAbstractListModel>
#include <QList>

namespace Vorlen::Shared::Gui2 {

// Rows in order of arrival; rows are matched on the device's serial number alone, the first
// match wins (a device reported twice has two rows).
class VorlenListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Takes its role names from prototype; the model owns the prototype from then on.
    VorlenListModel(VorlenDeviceItem *prototype, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row's item (owned by the model), null outside the list.
    Q_INVOKABLE Vorlen::Shared::Gui2::VorlenDeviceItem *get(int row) const;
    Q_INVOKABLE void setSelectedRow(int row);
    int selectedRow() const { return selectedRow_; }

    void appendRecord(const DeviceView &info, bool registered);
    // Takes ownership of item.
    void appendRow(VorlenDeviceItem *item);
    bool removeRecord(const DeviceView &info);
    bool removeRow(int row);
    // 0 when the device is listed, -1 otherwise.
    int updateRecord(const DeviceView &info, bool registered);
    int rowOf(const DeviceView &info) const;
    // The record of the first row whose serial number is the decimal number id; the invalid
    // record when id is no number or not listed.
    DeviceView infoById(const QString &id) const;

public slots:
    void handleItemChange();

signals:
    void removedRow(int row);
    void updatedRow(int row);

private:
    QList<VorlenDeviceItem *> items_;
    QHash<int, QByteArray> roleNames_;
    int selectedRow_ = -1;
};

} // namespace Vorlen::Shared::Gui2
