/*
 * Implements the process-wide registration database object. acquire and release count the protocol
 * instances that use it; the first acquire while closed fixes the path until the count returns to
 * zero. Every database operation takes mutex_, gets the path through pathLocked (which throws when
 * nothing acquired the database) and opens a new SMDBManager connection on the calling thread for
 * that one operation. The connection closes before the lock is released, so this process never
 * runs two database operations at once.
 */
#include "SharedDatabase.h"

#include "OperationError.h"

#include "SMDBManager.h"

#include <QString>

#include <stdexcept>

namespace Vorlen::Core::AuthenticationServer {

namespace {

// Runs one operation on a connection of the calling thread, under the lock held by the
// caller. The connection closes with the manager, also when the operation throws.
template <typename Operation>
void withConnection(const std::string &path, Operation operation)
{
    SMDBManager db;
    // open creates the file and its tables when they are missing, so the first operation on a new
    // path creates the database.
    db.open(QString::fromStdString(path));
    operation(db);
}

} // namespace

SharedDatabase &SharedDatabase::instance()
{
    // A function-local static is built once, on first use, with thread-safe initialisation; the
    // private constructor keeps it the only instance.
    static SharedDatabase database;
    return database;
}

void SharedDatabase::acquire(const std::string &path)
{
    std::lock_guard lock(mutex_);
    // Only the acquire that finds it closed sets the path and counts an opening: acquire("a") then
    // acquire("b") leaves path_ "a" and useCount_ 2.
    if (!open_) {
        path_ = path;
        open_ = true;
        ++openCount_;
    }
    ++useCount_;
}

void SharedDatabase::release()
{
    std::lock_guard lock(mutex_);
    // A release without a matching acquire is ignored, so useCount_ never goes below zero.
    if (useCount_ == 0)
        return;
    // The last release closes it: the next acquire may give a new path and raises openCount_
    // again.
    if (--useCount_ == 0) {
        open_ = false;
        path_.clear();
    }
}

int SharedDatabase::useCount() const
{
    std::lock_guard lock(mutex_);
    return useCount_;
}

bool SharedDatabase::isOpen() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

int SharedDatabase::openCount() const
{
    std::lock_guard lock(mutex_);
    return openCount_;
}

// Callers already hold mutex_, so this reads open_ and path_ without locking; std::mutex is not
// recursive, so locking here would deadlock.
std::string SharedDatabase::pathLocked() const
{
    // Only a protocol instance that acquired the database may use it.
    if (!open_)
        throw OperationError(ErrorCode::Database, "The shared registration database is not open");
    return path_;
}

void SharedDatabase::deleteDevice(std::uint32_t id)
{
    std::lock_guard lock(mutex_);
    // pathLocked runs before the connection is opened, so a closed database throws before any file
    // is touched, and lock_guard unlocks on the throw.
    withConnection(pathLocked(), [&](SMDBManager &db) { db.deleteDevice(id); });
}

void SharedDatabase::registerDevice(std::uint32_t id, std::span<const std::uint8_t, 32> wrappedKey,
                                    const RegistrationTime &time, std::span<const std::uint8_t, 64> description)
{
    std::lock_guard lock(mutex_);
    withConnection(pathLocked(), [&](SMDBManager &db) { db.registerDevice(id, wrappedKey, time, description); });
}

void SharedDatabase::readDeviceKey(std::uint32_t id, std::span<std::uint8_t, 32> key)
{
    std::lock_guard lock(mutex_);
    withConnection(pathLocked(), [&](SMDBManager &db) { db.readDeviceKey(id, key); });
}

void SharedDatabase::registerDeviceWithPending(std::uint32_t id, std::span<const std::uint8_t, 32> wrappedKey,
                                               const RegistrationTime &time,
                                               std::span<const std::uint8_t, 64> description,
                                               const PendingOperation *pending)
{
    std::lock_guard lock(mutex_);
    withConnection(pathLocked(), [&](SMDBManager &db) {
        db.registerDeviceWithPending(id, wrappedKey, time, description, pending);
    });
}

void SharedDatabase::forgetDevice(std::uint32_t id)
{
    std::lock_guard lock(mutex_);
    withConnection(pathLocked(), [&](SMDBManager &db) { db.forgetDevice(id); });
}

void SharedDatabase::recordPendingPin(std::uint32_t id, const PinBlock &pin)
{
    std::lock_guard lock(mutex_);
    withConnection(pathLocked(), [&](SMDBManager &db) { db.recordPendingPin(id, pin); });
}

void SharedDatabase::clearPendingPin(std::uint32_t id)
{
    std::lock_guard lock(mutex_);
    withConnection(pathLocked(), [&](SMDBManager &db) {
        // The read and the conditional clear share one connection under the lock, so no other
        // operation of this process writes a record between them; records of any other kind stay.
        const std::optional<PendingOperation> open = db.readPending(id);
        if (open && open->kind == PendingOperation::Kind::PinChange)
            db.clearPending(id);
    });
}

void SharedDatabase::drawFromGenerator(std::span<std::uint8_t, 32> state, const std::function<void()> &draw)
{
    std::lock_guard lock(mutex_);
    // mutex_ keeps threads of this process apart; the write transaction of advanceRndState keeps
    // other processes on the same file apart.
    withConnection(pathLocked(), [&](SMDBManager &db) { db.advanceRndState(state, draw); });
}

} // namespace Vorlen::Core::AuthenticationServer
