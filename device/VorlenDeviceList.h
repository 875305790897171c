// The program's picture of the connected devices: one record per device, read from the
// device itself and keyed by interface path and serial number. GUI thread only.
#pragma once

#include "DeviceGuid.h"
#include "DeviceMessage.h"
#include "DeviceReadLimits.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A device's interface path, lower case; identifies one connected device.
using VorlenDevicePath = std::string;

// ASCII lower-case copy (the form every stored or compared path takes).
VorlenDevicePath toDevicePath(const std::string &path);

// 1 or 2 when the path contains the text of the type 1 or type 2 GUID, otherwise 255.
int deviceTypeFromPath(const std::string &path);

// Upper bound on the server-list entries read from one device. The device reports the
// count itself; a larger count is cut to this many entry requests.
inline constexpr std::uint32_t kMaxAuthServerEntries = 64;

class VorlenDeviceList {
public:
    // The record of one device. The default is the invalid record.
    struct Info {
        VorlenDevicePath path;     // empty in an invalid record
        std::int32_t tag = -1;
        QString note;
        std::uint8_t noteFlag = 0;
        std::int32_t type = 255;   // 1, 2 or 255
        std::uint32_t serialNumber = 0xFFFFFFFF;
        std::uint32_t auxWord = 0xFFFFFFFF;
        std::uint8_t modeByte = 0xFF;
        std::uint8_t profileByte = 0xFF;
        std::uint8_t status = 0xFF;
        std::array<std::uint8_t, 64> block1{};
        std::array<std::uint8_t, 64> block2{};
        std::array<std::uint8_t, 64> name{};
        std::vector<AuthServerEntry> authServers;
        // Set when an entry of authServers could not be read: that entry is the default one
        // and says nothing about the device's real list.
        bool authServerReadFailed = false;

        bool isValid() const { return !path.empty(); }
        // Status bits 0-2: 2 = not registered, 4 = registered.
        int state() const { return status & 0x07; }
        // Status bit 5: the server list is not read and no further registration is offered.
        bool isServerListClosed() const { return (status & 0x20) != 0; }
        // Status bit 6: the device is protected by a PIN.
        bool usePassword() const { return (status & 0x40) != 0; }
        // Status bit 7: the device is blocked.
        bool isBlocked() const { return (status & 0x80) != 0; }
        // Ten decimal digits with leading zeros.
        QString serialNumberText() const;
        // The name as UTF-8 up to its first NUL; empty when the first byte is 0xFF.
        QString nameText() const;
    };

    // Enumerates the present devices of the Vorlen interface class and adds each one.
    VorlenDeviceList();
    // An empty list (nothing enumerated); devices come through add().
    struct Empty {};
    explicit VorlenDeviceList(Empty);

    // Builds the record of a device not yet listed and appends it when it is valid.
    void add(const std::string &path, std::int32_t tag = -1);
    // Appends a record read elsewhere (on a worker) when it is valid and its path is not
    // listed yet; false when nothing was added.
    bool insert(Info record);
    void remove(const std::string &path);
    // Copy of the record, or the invalid record.
    Info info(const std::string &path) const;
    Info info(std::uint32_t serialNumber) const;
    // Re-reads the device with that serial number (it moves to the end of the list); the
    // invalid record when it no longer answers (it is then no longer listed).
    Info update(std::uint32_t serialNumber);
    // The same with a record read elsewhere (on a worker): the device's record is dropped
    // and `fresh` appended when it is valid. Returns the record now listed.
    Info replace(std::uint32_t serialNumber, Info fresh);
    QList<Info> devices() const;

private:
    QList<Info> records_;
};

// Asks the device (two information requests, then its server list when it is served,
// registered and the list is open) and builds its record; invalid when it does not answer.
// Entry requests stop at the first one that fails (a device that has stopped answering)
// or when the budget is spent; the list still has as many entries as the device reports
// (at most kMaxAuthServerEntries), the ones not read being default entries. So a read
// takes at most 2 information exchanges, the entry budget and one more entry exchange.
VorlenDeviceList::Info buildInfo(const std::string &path, const DeviceReadLimits &limits = {});
