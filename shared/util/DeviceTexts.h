// How a device's serial number and name are written wherever the program shows them.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

// Ten decimal digits with leading zeros.
QString serialNumberText(std::uint32_t serialNumber);

// A 64-byte name field as UTF-8 up to its first NUL; empty when the first byte is 0xFF.
QString deviceNameText(const std::array<std::uint8_t, 64> &name);
