// One connection to the registration database sm.db (SQLite): the server's own row, one
// row per registered device and the format version.
#pragma once

#include "AuthServerRecord.h"
#include "DbVersion.h"
#include "PendingOperation.h"
#include "RegisteredDevice.h"
#include "RegistrationTime.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace Vorlen::Core::AuthenticationServer {

// Every failure throws OperationError (code Database) with a UTF-8 Russian text naming the operation and
// the driver's error. Each open gets its own named connection, so several managers (of this
// thread or others, of this process or others) may use one file at once; every connection
// waits a few seconds for a lock instead of failing at once. One manager belongs to one
// thread at a time: the class takes no lock itself.
class SMDBManager {
public:
    SMDBManager();
    virtual ~SMDBManager();

    SMDBManager(const SMDBManager &) = delete;
    SMDBManager &operator=(const SMDBManager &) = delete;

    // Opens the file (created when missing) and creates the tables sm and authserver
    // when they are absent. A file that is not an SQLite database fails here.
    void open(const QString &path);
    void close();
    bool isOpen() const;

    bool isDeviceRegistered(std::uint32_t id);
    bool isAuthServerRegistered();

    // Adds the device's row; an id already present is left unchanged.
    void registerDevice(std::uint32_t id, std::span<const std::uint8_t, 32> key,
                        const RegistrationTime &time, std::span<const std::uint8_t, 64> description);
    // Copies the device's stored key into key; an absent id leaves key untouched.
    void readDeviceKey(std::uint32_t id, std::span<std::uint8_t, 32> key);
    void deleteDevice(std::uint32_t id);

    // Records of operations the device may have committed before the user got their result
    // (a table of its own: the tables above keep their layout). The table is created when
    // a database is opened; deleted rows are overwritten on disk (secure_delete).
    //
    // In one transaction: the device's row (replacing any row of that id, whose key the
    // device is about to drop) and, when given, the pending record. Written before the
    // message on which the device commits.
    void registerDeviceWithPending(std::uint32_t id, std::span<const std::uint8_t, 32> key,
                                   const RegistrationTime &time, std::span<const std::uint8_t, 64> description,
                                   const PendingOperation *pending);
    // In one transaction: the device's row and its pending record.
    void forgetDevice(std::uint32_t id);
    // Adds or replaces the device's pending record.
    void writePending(const PendingOperation &pending);
    // A new PIN the device is about to take: kept with an open registration record of the
    // device (whose printout then shows it), otherwise as a PIN-change record.
    void recordPendingPin(std::uint32_t id, const PinBlock &pin);
    std::optional<PendingOperation> readPending(std::uint32_t id);
    std::vector<std::uint32_t> pendingDeviceIds();
    void clearPending(std::uint32_t id);
    // All device rows in the order the database returns them; devices is cleared first.
    void registeredDevices(std::vector<RegisteredDevice> &devices);

    void registerAuthServer(const AuthServerRecord &record);
    // Fills id, key, pin and rnd_state; the stored description (at most 64 bytes) goes to the
    // start of record.description, whose remaining bytes are left as the caller set them.
    void readAuthServer(AuthServerRecord &record);
    void updateRndState(std::span<const std::uint8_t, 32> rndState);
    // Loads the stored generator state into `state`, calls `advance` (which changes it in
    // place) and stores the result, all in one write transaction: other connections, also
    // of other processes, wait until it is done and never read the state in between.
    // Throws the read-information texts of readAuthServer or the updateRndState text; an
    // exception from `advance` rolls back and propagates.
    void advanceRndState(std::span<std::uint8_t, 32> state, const std::function<void()> &advance);
    void deleteAuthServer();

    void setVersion(const DbVersion &version);
    DbVersion readVersion();

    // Name of the open connection (empty when closed).
    QString connectionName() const { return connectionName_; }

private:
    void insertDevice(std::uint32_t id, std::span<const std::uint8_t, 32> key, const RegistrationTime &time,
                      std::span<const std::uint8_t, 64> description);

    QString connectionName_;
    QString path_; // the database file, named in error texts
    bool open_ = false;
};

} // namespace Vorlen::Core::AuthenticationServer
