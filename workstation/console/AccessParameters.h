// What the access command hands to AuthenticationThread.
#pragma once

#include "VorlenDeviceList.h"

#include <QString>

#include <array>
#include <cstdint>

struct AccessParameters {
    VorlenDeviceList::Info info;
    // The PIN as a PIN block; sixteen zero bytes when no PIN was entered.
    std::array<std::uint8_t, 16> pin{};
    QString dbPath;

    AccessParameters() = default;
    AccessParameters(const AccessParameters &) = default;
    AccessParameters &operator=(const AccessParameters &) = default;
    ~AccessParameters(); // wipes the PIN
};
