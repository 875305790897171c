/*
 * Reads and writes the filter byte under HKEY_USERS through the platform registry helpers.
 */
#include "UsbFilterValue.h"

#include "RegistryTree.h"

namespace Vorlen::Protection::UsbFilterValue {

using Vorlen::Platform::RegistryRoot;

bool isOn()
{
    // Both the read and the byte must hold: a failed read, or a byte other than kOn, reads as off.
    std::uint8_t value = kOff;
    return Vorlen::Platform::regReadByte(RegistryRoot::Users, kKey, kValueName, value) && value == kOn;
}

bool store(bool on)
{
    // The byte is written only once the key path exists.
    return Vorlen::Platform::regCreateKeyPath(RegistryRoot::Users, kKey)
        && Vorlen::Platform::regWriteByte(RegistryRoot::Users, kKey, kValueName, on ? kOn : kOff);
}

} // namespace Vorlen::Protection::UsbFilterValue
