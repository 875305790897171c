// The authentication server: its registration database and the five device operations
// (access, primary registration, re-registration, cancellation, PIN change or unlock), each
// a whole protocol run with one device over a DeviceChannel.
#pragma once

#include "AuthServerRecord.h"
#include "DeviceChannel.h"
#include "OperationError.h"
#include "PendingOperation.h"
#include "RunParams.h"
#include "SMDBManager.h"

#include <memory>
#include <optional>
#include <string>

namespace Vorlen::Core::AuthenticationServer {

// The access operation against the database at dbPath (UTF-8): reads the device's serial
// number and hands it the date, then runs the access protocol with the PIN-dependent
// record digest. Fails with AccessRefused when a digest or the verdict does not check
// (a wrong PIN ends there), with DeviceSend/DeviceReceive when the channel breaks.
Outcome<NoOutput> runAccess(const std::string &dbPath, DeviceChannel &channel, const AccessParams &params);

// Created once by the main window (GUI thread), shared by pointer with the workers. Its own
// database connection serves the GUI thread only; the runs, called on worker threads, reach
// the database through AuthenticationProtocolInstance and the shared database.
class AuthServerManager {
public:
    // Opens the database at dbPath (UTF-8), creating its tables when missing; throws the
    // database's OperationError.
    explicit AuthServerManager(const std::string &dbPath);
    virtual ~AuthServerManager();

    AuthServerManager(const AuthServerManager &) = delete;
    AuthServerManager &operator=(const AuthServerManager &) = delete;

    bool isDeviceRegistered(std::uint32_t id);
    bool isAuthServerRegistered();
    void registerAuthServer(const AuthServerRecord &record);
    void readAuthServer(AuthServerRecord &record);

    // The GUI thread's own connection (version, device list, deletions).
    SMDBManager &database() { return db_; }
    const std::string &databasePath() const { return path_; }

    // The device's open pending record (GUI thread's connection), if any.
    std::optional<PendingOperation> pendingOperation(std::uint32_t id);
    // The user has what the record held (code typed back, PIN shown): drop it.
    void confirmPending(std::uint32_t id);
    // The user has seen the new PIN: drop the device's PIN-change record (an open
    // registration record stays; its printout shows the new PIN).
    void confirmPendingPin(std::uint32_t id);
    // The user cancelled: from now on the registration is to be undone, also after a crash.
    void markRollback(const PendingOperation &pending);
    // The device's row and pending record, in one transaction (a device that never took
    // the registration, or that no longer lists this computer).
    void forgetDevice(std::uint32_t id);

    // One complete run with the device behind `channel`. On success the database holds the
    // result and the outcome carries the outputs. The device's row (and, for a registration
    // or PIN change, a pending record with the code and PIN) is written before the message
    // on which the device commits: a run that fails after that message was sent leaves them
    // for pendingAction() to settle; one that fails earlier changes no device row. Every
    // run advances the stored generator state as it draws from it, successful or not.
    Outcome<NoOutput> access(DeviceChannel &channel, const AccessParams &params);
    Outcome<RegistrationOutput> primaryRegistration(DeviceChannel &channel, const RegistrationParams &params);
    Outcome<NoOutput> reregistration(DeviceChannel &channel, const ReregistrationParams &params);
    Outcome<NoOutput> resetRegistration(DeviceChannel &channel, const ResetParams &params);
    // The outcome's output is the PIN now in force.
    Outcome<PinBlock> changePin(DeviceChannel &channel, const PinChangeParams &params);

private:
    std::string path_;
    SMDBManager db_;
};

} // namespace Vorlen::Core::AuthenticationServer
