// The USB storage filter's machine-wide value in the registry tree: one byte, 1 = on
// (USB mass storage denied), 2 = off; any other byte, a missing or unreadable value reads
// as off. Shared by the privileged helper that writes it and the agent that reports it.
#pragma once

#include <cstdint>
#include <string>

namespace Vorlen::Protection::UsbFilterValue {

inline const std::string kKey = ".DEFAULT\\Software\\Halvadorn\\Vorlen\\Filter"; // below HKEY_USERS
inline const std::string kValueName = "filter";
constexpr std::uint8_t kOn = 1;
constexpr std::uint8_t kOff = 2;

// The value reads as on.
bool isOn();
// Creates the key when missing and stores 1 or 2; false when that fails.
bool store(bool on);

} // namespace Vorlen::Protection::UsbFilterValue
