// The connected devices as the command-line tool sees them: every present device, read
// when it is free and marked busy when another program holds it, and the choice of one
// device by serial number or interface path.
#pragma once

#include "CtlOptions.h"
#include "VorlenDeviceList.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace Vorlen::Ctl {

struct ConnectedDevice {
    std::string path;
    bool busy = false;          // present, held by another opener: not read
    VorlenDeviceList::Info info; // invalid when busy or when it did not answer
};

// Whether this computer's database holds the device (to tell "registered" from
// "registered-elsewhere").
using RegisteredHere = std::function<bool(std::uint32_t serial)>;

// Every present device of the Vorlen class, hidraw devices first.
QList<ConnectedDevice> connectedDevices();

// "new", "registered", "registered-elsewhere", "blocked", "busy" or "unknown".
QString stateName(const ConnectedDevice &device, const RegisteredHere &registeredHere);

// The device's fields for --json (no secrets) and its one-line human form.
QJsonObject deviceJson(const ConnectedDevice &device, const RegisteredHere &registeredHere, bool withServers);
QString deviceLine(const ConnectedDevice &device, const RegisteredHere &registeredHere);

struct DeviceChoice {
    ConnectedDevice device;
    ExitCode exit = ExitSuccess; // ExitNoDevice, ExitBusy or ExitUsage when none was chosen
    QString error;               // names what is connected when none was chosen
};

// The device named by `argument`: a decimal serial number (leading zeros allowed) or an
// interface path (case ignored). A path held by another program is busy; an unknown or
// ambiguous name is an error listing the connected devices.
DeviceChoice chooseDevice(const QString &argument, const QList<ConnectedDevice> &devices);

// Reads the chosen device again (after an operation changed it); the old record when it no
// longer answers.
VorlenDeviceList::Info reread(const VorlenDeviceList::Info &info);

} // namespace Vorlen::Ctl
