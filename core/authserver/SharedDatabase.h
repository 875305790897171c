// The process-wide registration database of the protocol runs: one lock, a use count, and
// the database operations the runs need, each done under the lock.
#pragma once

#include "PendingOperation.h"
#include "RegistrationTime.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>

namespace Vorlen::Core::AuthenticationServer {

// Open while at least one protocol instance holds it (acquire/release pair). Database
// connections belong to the thread that made them, and the runs come from many worker
// threads: each operation therefore uses a connection of its calling thread for the one
// statement, under the process-wide lock. Errors propagate as the database's
// OperationError (code Database); the lock is released on every exit.
class SharedDatabase {
public:
    static SharedDatabase &instance();

    // The first acquire fixes the path until the use count drops to 0.
    void acquire(const std::string &path);
    void release();

    int useCount() const;
    bool isOpen() const;
    // How many times it went from closed to open (for diagnostics and tests).
    int openCount() const;

    void deleteDevice(std::uint32_t id);
    void registerDevice(std::uint32_t id, std::span<const std::uint8_t, 32> wrappedKey,
                        const RegistrationTime &time, std::span<const std::uint8_t, 64> description);
    void readDeviceKey(std::uint32_t id, std::span<std::uint8_t, 32> key);
    // The device's row and its pending record, each written or dropped in one transaction.
    void registerDeviceWithPending(std::uint32_t id, std::span<const std::uint8_t, 32> wrappedKey,
                                   const RegistrationTime &time, std::span<const std::uint8_t, 64> description,
                                   const PendingOperation *pending);
    void forgetDevice(std::uint32_t id);
    void recordPendingPin(std::uint32_t id, const PinBlock &pin);
    // Drops the device's record when it is a PIN-change record.
    void clearPendingPin(std::uint32_t id);

    // Loads the stored generator state into `state`, runs `draw` (which may advance it) and
    // stores the result, as one write transaction under the lock: no two draws, in this
    // process or another one using the same file, ever start from the same stored state.
    void drawFromGenerator(std::span<std::uint8_t, 32> state, const std::function<void()> &draw);

private:
    SharedDatabase() = default;
    std::string pathLocked() const;

    mutable std::mutex mutex_;
    std::string path_;
    int useCount_ = 0;
    bool open_ = false;
    int openCount_ = 0;
};

} // namespace Vorlen::Core::AuthenticationServer
