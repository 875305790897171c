/*
 * Keeps the list of connected devices as records read from each device. buildInfo asks a device
 * for its information record twice and, for a served, registered device whose list is open, for
 * its server entries within the limits of DeviceReadLimits. add and update build records here,
 * while insert and replace take records built elsewhere. Every lookup compares lower-cased paths,
 * so paths differing only in case find the same record.
 */
#include "VorlenDeviceList.h"

#include "DeviceTexts.h"
#include "DeviceRequests.h"
#include "VorlenDevice.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstring>

VorlenDevicePath toDevicePath(const std::string &path)
{
    VorlenDevicePath lower = path;
    // The cast to unsigned char keeps std::tolower defined for bytes above 127; only ASCII letters
    // change.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

int deviceTypeFromPath(const std::string &path)
{
    // Type 1 is tested first, so a path containing both GUID texts counts as type 1.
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

VorlenDeviceList::Info buildInfo(const std::string &path, const DeviceReadLimits &limits)
{
    // The entry budget is measured from here, so the two information reads already use part of it.
    const auto started = std::chrono::steady_clock::now();
    const VorlenDevicePath lower = toDevicePath(path);
    const auto readInfo = [&] {
        return requestWithin(limits, path, DeviceInfoRecord{}, [](VorlenDevice &d) { return requestDeviceInfo(d); });
    };
    // The first answer after a device arrives may be stale; only the second one counts.
    readInfo();
    const DeviceInfoRecord record = readInfo();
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
        // The count comes from the device: bounded, and a device that stops answering or
        // answers slowly is not asked again and again.
        const std::uint32_t count = std::min(record.authServerCount, kMaxAuthServerEntries);
        // Sized before reading: entries not read stay default, and authServerReadFailed tells them
        // apart from real ones.
        info.authServers.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Example: if the budget is spent after entries 0 to 9 of 20, the check fails at i =
            // 10, entries 10 to 19 stay default and the flag is set.
            if (std::chrono::steady_clock::now() - started >= limits.entryBudget) {
                info.authServerReadFailed = true;
                break;
            }
            const AuthServerEntry entry = requestWithin(limits, path, AuthServerEntry{},
                                                     [i](VorlenDevice &d) { return requestAuthServerEntry(d, i); });
            if (entry == AuthServerEntry{}) {
                info.authServerReadFailed = true;
                break; // no answer: the rest stay default entries
            }
            info.authServers[i] = entry;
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
    // A path already listed is not read again, so a repeated arrival keeps the existing record and
    // its tag.
    if (info(lower).isValid())
        return;
    Info record = buildInfo(path);
    record.tag = tag;
    if (record.isValid())
        records_.append(std::move(record));
}

bool VorlenDeviceList::insert(Info record)
{
    if (!record.isValid() || info(record.path).isValid())
        return false;
    records_.append(std::move(record));
    return true;
}

void VorlenDeviceList::remove(const std::string &path)
{
    const VorlenDevicePath lower = toDevicePath(path);
    // Removes every record under that path; an unknown path changes nothing.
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
    // The first record with that serial number is returned.
    for (const Info &r : records_)
        if (r.serialNumber == serialNumber)
            return r;
    return {};
}

VorlenDeviceList::Info VorlenDeviceList::update(std::uint32_t serialNumber)
{
    const Info listed = info(serialNumber);
    if (!listed.isValid())
        return {};
    // The path comes from the listed record; buildInfo reads the device again with default limits
    // before the old record is dropped.
    return replace(serialNumber, buildInfo(listed.path));
}

VorlenDeviceList::Info VorlenDeviceList::replace(std::uint32_t serialNumber, Info fresh)
{
    // All records with that serial go first, so a fresh record under the same path is not refused
    // by insert as a duplicate; when insert refuses fresh, the device is no longer listed and the
    // lookup below returns the invalid record.
    records_.removeIf([serialNumber](const Info &r) { return r.serialNumber == serialNumber; });
    // The tag of a replaced record is not kept; it is always reset to -1.
    fresh.tag = -1;
    insert(std::move(fresh));
    return info(serialNumber);
}

QList<VorlenDeviceList::Info> VorlenDeviceList::devices() const
{
    return records_;
}
