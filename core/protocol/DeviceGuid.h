// Interface class and device type identifiers of the Vorlen devices.
#pragma once

#include <cstdint>
#include <string>

struct DeviceGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    // "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", lower case, no braces.
    std::string toString() const;
};

// The device interface class every Vorlen device exposes.
inline constexpr DeviceGuid kVorlenInterfaceClass{0x63057930, 0x7c45, 0x4799, {0xad, 0x0f, 0x3a, 0x47, 0xa4, 0x9d, 0x4e, 0x8f}};
// Device types 1 and 2: the class identifier with the last byte 0x90 and 0x91.
inline constexpr DeviceGuid kVorlenDeviceType1{0x63057930, 0x7c45, 0x4799, {0xad, 0x0f, 0x3a, 0x47, 0xa4, 0x9d, 0x4e, 0x90}};
inline constexpr DeviceGuid kVorlenDeviceType2{0x63057930, 0x7c45, 0x4799, {0xad, 0x0f, 0x3a, 0x47, 0xa4, 0x9d, 0x4e, 0x91}};
