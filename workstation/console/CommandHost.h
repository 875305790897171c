// What a command needs from the program that runs it: the shared services, the device
// list, the tray and the handling of errors no slot may let through. The main window is
// the host; commands know nothing else of it.
#pragma once

#include "VorlenDeviceList.h"
#include "WorkerEnvironment.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <memory>

class SettingsControl;
class QWidget;

namespace Vorlen::Core::AuthenticationServer {
class AuthServerManager;
}

class CommandHost {
public:
    virtual ~CommandHost() = default;

    virtual std::shared_ptr<SettingsControl> settings() const = 0;
    virtual std::shared_ptr<Vorlen::Core::AuthenticationServer::AuthServerManager> authServerManager() const = 0;
    // How the workers reach devices and pause around a run.
    virtual WorkerEnvironment workerEnvironment() const = 0;

    // Reads the device with this serial number again and returns its fresh record; the
    // record is invalid when the device no longer answers.
    virtual VorlenDeviceList::Info rereadDevice(std::uint32_t serialNumber) = 0;
    // The list's current record of the device (invalid when it is not listed).
    virtual VorlenDeviceList::Info listedDevice(std::uint32_t serialNumber) const = 0;

    // The device was opened for the user and leaves the agent's interface.
    virtual void deviceLeftInterface(const VorlenDevicePath &path) = 0;
    // A tray balloon (or its stand-in where there is no tray).
    virtual void showBalloon(const QString &title, const QString &text) = 0;
    // An error that must not reach the event loop: logged, shown, and the program ends.
    virtual void failWithException(const std::exception &error) = 0;
};

// Runs a slot's body; an exception it raises goes to onError instead of the event loop,
// which lets none through.
template <typename Body, typename OnError>
void runGuarded(Body &&body, OnError &&onError)
{
    try {
        body();
    } catch (const std::exception &error) {
        onError(error);
    }
}
