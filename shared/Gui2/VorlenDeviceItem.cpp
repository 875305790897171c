/*
 * Wraps one DeviceView and its registration flag for the device list. The getters read fields of
 * the record, and data() maps the list model's roles onto them. updateDeviceItem() swaps both
 * values and emits dataChanged() for the owning model to relay.
 */
#include "VorlenDeviceItem.h"

#include "TraceLog.h"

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
    qCDebug(lcVorlenGui) << "VorlenDeviceItem::serialNumber";
    return info_.serialNumberText();
}

QString VorlenDeviceItem::description() const
{
    qCDebug(lcVorlenGui) << "VorlenDeviceItem::description";
    return info_.nameText();
}

int VorlenDeviceItem::status() const
{
    qCDebug(lcVorlenGui) << "VorlenDeviceItem::status";
    return info_.status;
}

QString VorlenDeviceItem::statusDescription() const
{
    qCDebug(lcVorlenGui) << "VorlenDeviceItem::statusDescription";
    // Status text order: an invalid record gives the same text as an unknown one. A blocked device
    // shows the blocked text only when registered, otherwise the unknown text. Any other valid
    // device shows the registered or not-registered text.
    if (!info_.isValid())
        return QStringLiteral("Неизвестное");
    if (info_.isBlocked())
        return registered_ ? QStringLiteral("Заблокирован") : QStringLiteral("Неизвестное");
    return registered_ ? QStringLiteral("Зарегистрирован") : QStringLiteral("Не зарегистрирован");
}

bool VorlenDeviceItem::registered() const
{
    qCDebug(lcVorlenGui) << "VorlenDeviceItem::registered";
    return registered_;
}

bool VorlenDeviceItem::usePassword() const
{
    qCDebug(lcVorlenGui) << "VorlenDeviceItem::usePassword";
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
    // usePassword has no role, so QML views reach it only through the item's property; unknown
    // roles give an invalid QVariant.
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
