/*
 * Lists the connected devices of the device interface class and presents them for the command-line
 * tool as a state name, a JSON object and a one-line text per device. Each listed device is read
 * once; one that cannot be read is marked busy when its lock is held. chooseDevice picks one
 * device by interface path or serial number. It reports the exit status and error text the caller
 * should use, and on failure it lists the connected devices.
 */
#include "CtlDevices.h"

#include "DeviceGuid.h"
#include "VorlenDevice.h"

#include <QByteArray>
#include <QJsonArray>

namespace Vorlen::Ctl {

QList<ConnectedDevice> connectedDevices()
{
    QList<ConnectedDevice> devices;
    for (const std::string &path : enumerateDevicePaths(kVorlenInterfaceClass)) {
        ConnectedDevice device;
        device.path = toDevicePath(path);
        device.info = buildInfo(device.path);
        // A device that cannot be read may just be in use: its lock tells.
        device.busy = !device.info.isValid() && isDeviceHeld(device.path);
        devices << device;
    }
    return devices;
}

QString stateName(const ConnectedDevice &device, const RegisteredHere &registeredHere)
{
    // Busy is checked before validity because a busy device's info is always invalid. A device
    // that is otherwise unreadable gives "unknown", and blocked takes precedence over the state
    // values.
    if (device.busy)
        return QStringLiteral("busy");
    const VorlenDeviceList::Info &info = device.info;
    if (!info.isValid())
        return QStringLiteral("unknown");
    if (info.isBlocked())
        return QStringLiteral("blocked");
    if (info.state() == 2)
        return QStringLiteral("new");
    if (info.state() == 4)
        return registeredHere && registeredHere(info.serialNumber) ? QStringLiteral("registered")
                                                                   : QStringLiteral("registered-elsewhere");
    return QStringLiteral("unknown");
}

QJsonObject deviceJson(const ConnectedDevice &device, const RegisteredHere &registeredHere, bool withServers)
{
    QJsonObject object;
    object.insert(QStringLiteral("path"), QString::fromStdString(device.path));
    object.insert(QStringLiteral("state"), stateName(device, registeredHere));
    const VorlenDeviceList::Info &info = device.info;
    // An unreadable device yields an object with only its path and state.
    if (!info.isValid())
        return object;
    object.insert(QStringLiteral("serial"), static_cast<double>(info.serialNumber));
    object.insert(QStringLiteral("name"), info.nameText());
    object.insert(QStringLiteral("type"), info.type);
    object.insert(QStringLiteral("pin"), info.usePassword());
    if (!withServers)
        return object;
    object.insert(QStringLiteral("status"), info.status);
    object.insert(QStringLiteral("serverListClosed"), info.isServerListClosed());
    QJsonArray servers;
    for (const AuthServerEntry &entry : info.authServers) {
        QJsonObject server;
        server.insert(QStringLiteral("id"), static_cast<double>(entry.id));
        // A first name byte of 0xFF marks an unnamed entry and gives an empty name; otherwise the
        // text stops at the first zero byte or at the end of the field.
        const bool named = entry.name[0] != 0xFF;
        const auto *bytes = reinterpret_cast<const char *>(entry.name.data());
        server.insert(QStringLiteral("name"), named ? QString::fromUtf8(bytes, qstrnlen(bytes, entry.name.size()))
                                                    : QString());
        servers.append(server);
    }
    object.insert(QStringLiteral("servers"), servers);
    return object;
}

QString deviceLine(const ConnectedDevice &device, const RegisteredHere &registeredHere)
{
    const VorlenDeviceList::Info &info = device.info;
    const QString serial = info.isValid() ? info.serialNumberText() : QStringLiteral("?");
    const QString name = info.isValid() ? info.nameText() : QString();
    const QString type = info.isValid() ? QString::number(info.type) : QStringLiteral("?");
    // Negative field widths left-align each column: a serial text "42" is followed by eight
    // spaces, so the columns line up for serials up to ten characters.
    return QStringLiteral("%1  %2  %3  %4  %5")
        .arg(serial, -10)
        .arg(name.isEmpty() ? QStringLiteral("-") : name, -20)
        .arg(type, -3)
        .arg(stateName(device, registeredHere), -20)
        .arg(QString::fromStdString(device.path));
}

namespace {

QString connectedList(const QList<ConnectedDevice> &devices)
{
    if (devices.isEmpty())
        return QStringLiteral("Ворлены не подключены.");
    QString text = QStringLiteral("Подключены:");
    for (const ConnectedDevice &device : devices)
        text += QStringLiteral("\n  ") + deviceLine(device, {});
    return text;
}

} // namespace

DeviceChoice chooseDevice(const QString &argument, const QList<ConnectedDevice> &devices)
{
    DeviceChoice choice;
    bool isNumber = false;
    // Parsed in base 10 only; an argument such as a path fails to parse, and then only path
    // matches count.
    const qulonglong serial = argument.toULongLong(&isNumber, 10);
    QList<ConnectedDevice> matches;
    bool someBusy = false;
    for (const ConnectedDevice &device : devices) {
        someBusy = someBusy || device.busy;
        const bool byPath = QString::fromStdString(device.path).compare(argument, Qt::CaseInsensitive) == 0;
        // A device that matches both ways is added once, but two different devices, one matched by
        // path and one by serial, make the choice ambiguous.
        const bool bySerial = isNumber && device.info.isValid() && device.info.serialNumber == serial;
        if (byPath || bySerial)
            matches << device;
    }
    // With one match, exit and error are set only for a busy or unreadable device; otherwise they
    // keep DeviceChoice's defaults.
    if (matches.size() == 1) {
        choice.device = matches.first();
        if (choice.device.busy) {
            choice.exit = ExitBusy;
            choice.error = QStringLiteral("Ворлен %1 занят другой программой (агентом?)").arg(argument);
        } else if (!choice.device.info.isValid()) {
            choice.exit = ExitDeviceIo;
            choice.error = QStringLiteral("Ворлен %1 не отвечает").arg(argument);
        }
        return choice;
    }
    if (matches.isEmpty()) {
        // A busy device cannot be read, so its serial number is unknown: it may be the one.
        choice.exit = someBusy ? ExitBusy : ExitNoDevice;
        choice.error = someBusy ? QStringLiteral("Ворлен %1 не найден среди свободных; другие заняты").arg(argument)
                                : QStringLiteral("Ворлен %1 не найден").arg(argument);
    } else {
        choice.exit = ExitNoDevice;
        choice.error = QStringLiteral("Ворлен %1 неоднозначен: укажите путь интерфейса").arg(argument);
    }
    // Every failure message ends with the list of connected devices, built without registration
    // lookups.
    choice.error += QStringLiteral(".\n") + connectedList(devices);
    return choice;
}

VorlenDeviceList::Info reread(const VorlenDeviceList::Info &info)
{
    VorlenDeviceList::Info fresh = buildInfo(info.path);
    // A failed re-read keeps the previous info instead of returning an invalid one.
    return fresh.isValid() ? fresh : info;
}

} // namespace Vorlen::Ctl
