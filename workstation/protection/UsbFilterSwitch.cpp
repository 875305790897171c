#include "UsbFilterSwitch.h"

#include "UserAdmin.h"

UsbFilterSwitch::UsbFilterSwitch(UsbFilterOps ops)
    : ops_(std::move(ops))
{
}

QString UsbFilterSwitch::captionFor(bool filterOn)
{
    return filterOn ? QStringLiteral("Выключить USB фильтр") : QStringLiteral("Включить USB фильтр");
}

QString UsbFilterSwitch::messageFor(bool filterOn)
{
    return filterOn ? QStringLiteral("USB фильтр включен.\nДоступ к устройствам USB Mass Storage запрещен.")
                    : QStringLiteral("USB фильтр выключен.\nДоступ к устройствам USB Mass Storage разрешен.");
}

QString UsbFilterSwitch::menuCaption() const
{
    if (!Vorlen::Platform::isUserAdmin() || !ops_.installed())
        return {};
    return captionFor(ops_.enabled());
}

UsbFilterSwitch::Outcome UsbFilterSwitch::click() const
{
    ops_.setEnabled(!ops_.enabled());
    // Caption and message follow what the registry holds now, so a write that did not
    // happen leaves both telling the unchanged state.
    const bool on = ops_.enabled();
    return {captionFor(on), messageFor(on)};
}
