/*
 * Turns a device's serial number and raw 64-byte name field into the text the program shows.
 */
#include "DeviceTexts.h"

#include <algorithm>

QString serialNumberText(std::uint32_t serialNumber)
{
    return QStringLiteral("%1").arg(serialNumber, 10, 10, QLatin1Char('0'));
}

QString deviceNameText(const std::array<std::uint8_t, 64> &name)
{
    if (name[0] == 0xFF)
        return {};
    const auto *bytes = reinterpret_cast<const char *>(name.data());
    // With no NUL, all 64 bytes are taken as the name.
    const auto end = std::find(name.begin(), name.end(), std::uint8_t(0));
    return QString::fromUtf8(bytes, end - name.begin());
}
