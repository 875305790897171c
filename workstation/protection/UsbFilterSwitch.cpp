/*
 * Builds the tray entry's caption and the message shown after a click from the callbacks in
 * UsbFilterOps. click writes the opposite state, then reads the state back and builds both texts
 * from what it reads.
 */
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

QString UsbFilterSwitch::messageFor(bool filterOn, bool enforced)
{
    // Only the on state depends on enforcement; the off message is the same with or without the
    // rule.
    if (filterOn && !enforced)
        return QStringLiteral("USB фильтр включен, но правило udev для него не установлено.\n"
                              "Доступ к новым устройствам USB Mass Storage не запрещен.");
    return filterOn ? QStringLiteral("USB фильтр включен.\nДоступ к устройствам USB Mass Storage запрещен.")
                    : QStringLiteral("USB фильтр выключен.\nДоступ к устройствам USB Mass Storage разрешен.");
}

QString UsbFilterSwitch::writeProblem(UsbFilterWrite write)
{
    // Failed, and any value not listed, falls through to the generic failure line. The problem
    // lines end in a newline, so the state message starts on its own line.
    switch (write) {
    case UsbFilterWrite::Done:
        return {};
    case UsbFilterWrite::Refused:
        return QStringLiteral("Права администратора не подтверждены, USB фильтр не переключен.\n");
    case UsbFilterWrite::Failed:
        break;
    }
    return QStringLiteral("Не удалось переключить USB фильтр. Подробности в логе.\n");
}

QString UsbFilterSwitch::menuCaption() const
{
    // The administrator check comes first, so installed is never called for other users.
    if (!Vorlen::Platform::isUserAdmin() || !ops_.installed())
        return {};
    return captionFor(ops_.enabled());
}

UsbFilterSwitch::Outcome UsbFilterSwitch::click() const
{
    const UsbFilterWrite write = ops_.setEnabled(!ops_.enabled());
    // Caption and message follow what the registry holds now, so a write that did not
    // happen leaves both telling the unchanged state.
    const bool on = ops_.enabled();
    // A missing enforced callback counts as enforced. Example: with the value on and the rule
    // absent, the message is the warning, while the caption still offers to switch the filter off.
    const bool enforced = !ops_.enforced || ops_.enforced();
    return {captionFor(on), writeProblem(write) + messageFor(on, enforced)};
}
