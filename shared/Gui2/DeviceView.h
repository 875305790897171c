// What the dialogs show of one connected device: its path, serial number, status byte and
// name field. The program fills it from its device list.
#pragma once

#include "DeviceTexts.h"

#include <QMetaType>
#include <QString>

#include <array>
#include <cstdint>
#include <string>

namespace Vorlen::Shared::Gui2 {

struct DeviceView {
    std::string path; // empty in an invalid record
    std::uint32_t serialNumber = 0xFFFFFFFF;
    std::uint8_t status = 0xFF;
    std::array<std::uint8_t, 64> name{};

    bool isValid() const { return !path.empty(); }
    // Status bits 0-2: 2 = not registered, 4 = registered.
    int state() const { return status & 0x07; }
    bool usePassword() const { return (status & 0x40) != 0; }
    bool isBlocked() const { return (status & 0x80) != 0; }
    QString serialNumberText() const { return ::serialNumberText(serialNumber); }
    QString nameText() const { return deviceNameText(name); }
};

} // namespace Vorlen::Shared::Gui2

Q_DECLARE_METATYPE(Vorlen::Shared::Gui2::DeviceView)
