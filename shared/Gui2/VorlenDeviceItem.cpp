#include "VorlenDeviceItem.h"

#include <QDebug>

namespace Vorlen::Shared::Gui2 {

VorlenDeviceItem::VorlenDeviceItem(QObject *parent) : QObject(parent) {}

VorlenDeviceItem::VorlenDeviceItem(const DeviceView &info, bool registered,
                                   QObject *parent)
    : QObject(parent), info_(info), registered_(registered)
{
}

QString VorlenDeviceItem::serialNumber() const
{
    qDebug() << "VorlenDeviceItem::serialNumber";
    return info_.serialNumberText();
}

QString VorlenDeviceItem::description() const
{
    qDebug() << "VorlenDeviceItem::description";
    return info_.nameText();
}

int VorlenDeviceItem::status() const
{
    qDebug() << "VorlenDeviceItem::status";
    return info_.status;
}

QString VorlenDeviceItem::statusDescription() const
{
    qDebug() << "VorlenDeviceItem::statusDescription";
    if (!info_.isValid())
        return QStringLiteral("Неизвестное");
    if (info_.isBlocked())
        return registered_ ? QStringLiteral("Заблокирован") : QStringLiteral("Неизвестное");
    return registered_ ? QStringLiteral("Зарегистрирован") : QStringLiteral("Не зарегистрирован");
}

bool VorlenDeviceItem::registered() const
{
    qDebug() << "VorlenDeviceItem::registered";
    return registered_;
}

bool VorlenDeviceItem::usePassword() const
{
    qDebug() << "VorlenDeviceItem::usePassword";
    return info_.usePassword();
}

QVariant VorlenDeviceItem::data(int role) const
{
    switch (role) {
    case SerialNumberRole: return serialNumber();
    case DescriptionRole: return description();
    case StatusRole: return status();
    case StatusDescriptionRole: return statusDescription();
    case RegisteredRole: return registered();
    default: return QVariant();
    }
}

QHash<int, QByteArray> VorlenDeviceItem::roleNames() const
{
    return {
        {SerialNumberRole, "serialNumber"},
        {DescriptionRole, "description"},
        {StatusRole, "status"},
        {StatusDescriptionRole, "statusDescription"},
        {RegisteredRole, "registered"},
    };
}

void VorlenDeviceItem::updateDeviceItem(const DeviceView &info, bool registered)
{
    info_ = info;
    registered_ = registered;
    emit dataChanged();
}

} // namespace Vorlen::Shared::Gui2
