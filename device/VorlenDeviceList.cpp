#include "VorlenDeviceList.h"

#include "DeviceTexts.h"
#include "DeviceRequests.h"
#include "VorlenDevice.h"

#include <algorithm>
#include <cctype>
#include <cstring>

VorlenDevicePath toDevicePath(const std::string &path)
{
    VorlenDevicePath lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

int deviceTypeFromPath(const std::string &path)
{
    if (path.find(kVorlenDeviceType1.toString()) != std::string::npos)
        return 1;
    if (path.find(kVorlenDeviceType2.toString()) != std::string::npos)
        return 2;
    return 255;
}

QString VorlenDeviceList::Info::serialNumberText() const
{
    return ::serialNumberText(serialNumber);
}

QString VorlenDeviceList::Info::nameText() const
{
    return deviceNameText(name);
}

VorlenDeviceList::Info buildInfo(const std::string &path)
{
    const VorlenDevicePath lower = toDevicePath(path);
    // The first answer after a device arrives may be stale; only the second one counts.
    requestDeviceInfo(path);
    const DeviceInfoRecord record = requestDeviceInfo(path);
    VorlenDeviceList::Info info;
    if (!record.hasInformation())
        return info;
    info.path = lower;
    info.type = deviceTypeFromPath(path);
    info.serialNumber = record.serialNumber;
    info.auxWord = record.auxWord;
    info.modeByte = record.modeByte;
    info.profileByte = record.profileByte;
    info.status = record.status;
    info.block1 = record.block1;
    info.block2 = record.block2;
    info.name = record.name;
    if (info.profileByte == 3 && info.state() == 4 && !info.isServerListClosed()) {
        // The count comes from the device: bounded, so a broken device cannot keep the
        // GUI thread in entry requests for hours.
        const std::uint32_t count = std::min(record.authServerCount, kMaxAuthServerEntries);
        info.authServers.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::optional<AuthServerEntry> entry = readAuthServerEntry(path, i);
            info.authServerReadFailed = info.authServerReadFailed || !entry;
            info.authServers.push_back(entry.value_or(AuthServerEntry{}));
        }
    }
    return info;
}

VorlenDeviceList::VorlenDeviceList()
{
    for (const std::string &path : enumerateDevicePaths(kVorlenInterfaceClass))
        add(path, -1);
}

VorlenDeviceList::VorlenDeviceList(Empty)
{
}

void VorlenDeviceList::add(const std::string &path, std::int32_t tag)
{
    const VorlenDevicePath lower = toDevicePath(path);
    if (info(lower).isValid())
        return;
    Info record = buildInfo(path);
    record.tag = tag;
    if (record.isValid())
        records_.append(std::move(record));
}

void VorlenDeviceList::remove(const std::string &path)
{
    const VorlenDevicePath lower = toDevicePath(path);
    records_.removeIf([&lower](const Info &r) { return r.path == lower; });
}

VorlenDeviceList::Info VorlenDeviceList::info(const std::string &path) const
{
    const VorlenDevicePath lower = toDevicePath(path);
    for (const Info &r : records_)
        if (r.path == lower)
            return r;
    return {};
}

VorlenDeviceList::Info VorlenDeviceList::info(std::uint32_t serialNumber) const
{
    for (const Info &r : records_)
        if (r.serialNumber == serialNumber)
            return r;
    return {};
}

VorlenDeviceList::Info VorlenDeviceList::update(std::uint32_t serialNumber)
{
    const auto it = std::find_if(records_.begin(), records_.end(), [serialNumber](const Info &r) { return r.serialNumber == serialNumber; });
    if (it != records_.end()) {
        const VorlenDevicePath path = it->path;
        records_.erase(it);
        add(path, -1);
    }
    return info(serialNumber);
}

QList<VorlenDeviceList::Info> VorlenDeviceList::devices() const
{
    return records_;
}
