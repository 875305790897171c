// The authentication server: its registration database and the four whole protocol runs
// (primary registration, re-registration, reset, PIN change) with one device.
#pragma once

#include "AuthServerRecord.h"
#include "Error.h"
#include "RunParams.h"
#include "SMDBManager.h"

#include <memory>
#include <string>

namespace Vorlen::Core::AuthenticationServer {

// Created once by the main window (GUI thread), shared by pointer with the workers. Its own
// database connection serves the GUI thread only; the runs, called on worker threads, reach
// the database through AuthenticationProtocolInstance and the shared database.
class AuthServerManager {
public:
    // Opens the database at dbPath (UTF-8), creating its tables when missing; throws the
    // database's std::logic_error.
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

    // One complete protocol run with the device at params.devicePath. Throw Error (codes of
    // Error.h) or std::logic_error (database). On success the database holds the result and
    // the output fields of params are filled; on failure no device row changes. Every run
    // advances the stored generator state as it draws from it, successful or not.
    void primaryRegistration(RegistrationParams &params);
    void reregistration(ReregistrationParams &params);
    void resetRegistration(ResetParams &params);
    void changePin(PinChangeParams &params);

private:
    std::string path_;
    SMDBManager db_;
};

} // namespace Vorlen::Core::AuthenticationServer
