/*
 * Keeps the registration database in one SQLite file through a uniquely named Qt connection:
 * device rows with their keys, the server record with its generator state, pending-operation
 * records and a version row. open() must succeed first; it probes the file, turns on secure delete
 * and creates missing tables, and the other methods reuse the connection name it stored. Failures
 * are thrown as OperationError with ErrorCode::Database and a translated message. Byte arrays that
 * carried keys, PINs, codes or generator state are overwritten once their queries are gone.
 * Changes spanning several rows run inside one immediate write transaction.
 */
#include "SMDBManager.h"

#include "DatabaseErrorText.h"

#include "FolderAccess.h"
#include "OperationError.h"
#include "SecretBytes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Vorlen::Core::AuthenticationServer {

namespace {

// Table names are spliced into SQL text with arg or concatenation, not bound, so they must stay
// fixed literals.
const char kSmTable[] = "sm";
const char kAuthServerTable[] = "authserver";
const char kVersionTable[] = "version";
const char kPendingTable[] = "pending_operation";

// Lock waits on a shared file: several connections of this process and the agents of
// other users use one sm.db.
const char kConnectOptions[] = "QSQLITE_BUSY_TIMEOUT=5000";

// This code never writes a value into any checksum column: it binds null or leaves the column out
// of the insert.
const char kSmColumns[] =
    "(id INTEGER PRIMARY KEY, v_key BLOB, description BLOB, auth_list TEXT, rereg_list TEXT, "
    "reg_year INTEGER, reg_month INTEGER,  reg_day INTEGER, reg_hour INTEGER, reg_min INTEGER, "
    "reg_sec INTEGER, checksum BLOB)";
const char kAuthServerColumns[] =
    "(id INTEGER PRIMARY KEY, key BLOB, pin BLOB, rnd_state BLOB, description BLOB, checksum BLOB)";
// The primary key allows one pending row per device id, which is what lets writePending use insert
// or replace; kind and stage hold the enums' int values.
const char kPendingColumns[] = "(id INTEGER PRIMARY KEY, kind INTEGER, stage INTEGER, code BLOB, pin BLOB)";
// Not created by open(): setVersion creates it on its first call, and readVersion treats a missing
// table as no version.
const char kVersionColumns[] =
    "(major_version INTEGER, minor_version INTEGER, description TEXT, checksum BLOB)";

// The translation context is the class name, so each message literal below is the source text
// looked up in the translation catalogs.
QString tr(const char *text)
{
    return QCoreApplication::translate("SMDBManager", text);
}

[[noreturn]] void fail(const QString &text)
{
    // Every database failure ends here: the message travels as UTF-8 inside an OperationError with
    // ErrorCode::Database.
    throw OperationError(ErrorCode::Database, text.toUtf8().toStdString());
}

// "<pattern with %1>" filled with the driver's (or our own) detail.
[[noreturn]] void fail(const char *pattern, const QString &detail)
{
    // The pattern must contain exactly one %1 placeholder, which receives the detail.
    fail(tr(pattern).arg(detail));
}

// "<pattern with %1 = id, %2 = detail>".
[[noreturn]] void failWithId(const char *pattern, std::uint32_t id, const QString &detail)
{
    // The id is shown as eight lower-case hex digits, zero-padded: id 255 gives 000000ff, and
    // 0x1234ABCD gives 1234abcd.
    fail(tr(pattern).arg(QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0')), detail));
}

QByteArray blob(const std::uint8_t *data, qsizetype size)
{
    // QByteArray copies the bytes, so the caller's buffer and the blob have to be wiped
    // separately.
    return QByteArray(reinterpret_cast<const char *>(data), size);
}

// Overwrites the bytes of a buffer that held key material. Call it once no other copy
// shares the buffer (queries that bound it are gone), so that no detach happens.
void wipe(QByteArray &bytes)
{
    // An empty array has no bytes to overwrite; clear() then drops the buffer in both cases.
    if (!bytes.isEmpty())
        gostWipe(bytes.data(), std::size_t(bytes.size()));
    bytes.clear();
}

QVariant nullBlob()
{
    // A null value that still carries the byte-array type, so the column receives SQL NULL.
    return QVariant(QMetaType(QMetaType::QByteArray));
}

QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

// Ids are written into SQL text as unsigned decimal numbers; nothing else ever is.
QString idSql(std::uint32_t id)
{
    // The decimal form of a 32-bit unsigned value contains only digits, at most ten of them
    // (4294967295), so splicing it into SQL text cannot change the statement.
    return QString::number(id);
}

// The failed query's cause naming the database file, with the database's own message.
QString errorText(const QSqlQuery &query, const QString &path)
{
    return databaseErrorText(query.lastError(), path);
}

// One write transaction on a connection; rolled back unless committed. "begin immediate"
// takes the write lock at once, so the statements inside never wait half-way.
class WriteTransaction {
public:
    // Fetches the connection that open() already opened; the second argument false keeps Qt from
    // opening it again. The pattern is kept for commit() as well and must hold one %1. If begin
    // fails the constructor throws, the object never exists, and no rollback is sent.
    WriteTransaction(const QString &connection, const char *failurePattern)
        : db_(QSqlDatabase::database(connection, false))
        , pattern_(failurePattern)
    {
        QSqlQuery begin(db_);
        if (!begin.exec(QStringLiteral("begin immediate")))
            fail(pattern_, errorText(begin, db_.databaseName()));
    }
    // An exception thrown between begin and commit ends up here and rolls back; the rollback's own
    // result is not checked.
    ~WriteTransaction()
    {
        if (!committed_) {
            QSqlQuery rollback(db_);
            rollback.exec(QStringLiteral("rollback"));
        }
    }
    // Not copyable: a copy with committed_ still false would send a second rollback from its own
    // destructor.
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    void commit()
    {
        // A failed commit throws before committed_ is set, so the destructor still sends a
        // rollback.
        QSqlQuery commit(db_);
        if (!commit.exec(QStringLiteral("commit")))
            fail(pattern_, errorText(commit, db_.databaseName()));
        committed_ = true;
    }

private:
    // Every query the manager builds on the same connection name runs inside this transaction, so
    // the helper methods called during it join it.
    QSqlDatabase db_;
    const char *pattern_;
    bool committed_ = false;
};

// Used as the begin and commit pattern of every transactional method, so a failure of a whole
// registration change reports as a pending-save failure.
const char kPendingFailed[] = "Не удается сохранить незавершенную операцию СН\n\nДополнительно: %1";

} // namespace

SMDBManager::SMDBManager()
{
    // Qt converts 8-bit strings as UTF-8 throughout; nothing to set for the process.
}

SMDBManager::~SMDBManager()
{
    // Destruction releases the connection name through close(), even after open() threw during
    // table setup.
    close();
}

void SMDBManager::open(const QString &path)
{
    static const char kOpenFailed[] = "Не удается открыть регистрационную БД СН: %1\n\nДополнительно: %2";
    // A second open() on the same object throws; call close() first.
    if (open_)
        fail(tr(kOpenFailed).arg(path, tr("Повторное открытие регистрационной БД")));

    // Checked before opening, because opening a missing path creates the file; only a file created
    // by this call is passed to shareCreatedFile at the end.
    const bool created = !QFileInfo::exists(path);
    // Path plus a fresh braced UUID makes the name unique, so several managers on one file in one
    // process each get their own connection.
    const QString name = path + QUuid::createUuid().toString(QUuid::WithBraces);
    QString openError;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QString::fromLatin1(kConnectOptions));
        if (!db.open()) {
            openError = databaseErrorText(db.lastError(), path);
        } else {
            // SQLite reads the file lazily: a file that is not a database only shows when
            // the schema is read. Treat that as a failed open.
            QSqlQuery probe(db);
            if (!probe.exec(QStringLiteral("select count(*) from sqlite_master")))
                openError = errorText(probe, path);
            if (!openError.isEmpty()) {
                // Releases the probe before closing, so no query keeps the connection in use.
                probe = QSqlQuery();
                db.close();
            }
        }
    }
    if (!openError.isEmpty()) {
        QSqlDatabase::removeDatabase(name);
        fail(tr(kOpenFailed).arg(path, openError));
    }

    // Set only after the probe has passed. A schema step below that throws leaves open_ true, so
    // close() or the destructor still removes the connection.
    connectionName_ = name;
    path_ = path;
    open_ = true;

    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    // The table list is read once; tables created in the loop are not added to it, and each one is
    // created at most once.
    const QStringList tables = db.tables();
    {
        // Pending records hold registration codes and PINs: deleted rows are zeroed on disk.
        QSqlQuery pragma(db);
        if (!pragma.exec(QStringLiteral("pragma secure_delete=on")))
            fail("Не удается инициализировать регистрационную БД\n\nДополнительно: %1", errorText(pragma, path_));
    }
    // Only missing tables are created. Existing tables are used as they stand, and their columns
    // are never checked against these schemas.
    for (const auto &[table, columns] : {std::pair{kSmTable, kSmColumns},
                                         std::pair{kAuthServerTable, kAuthServerColumns},
                                         std::pair{kPendingTable, kPendingColumns}}) {
        if (tables.contains(QLatin1String(table)))
            continue;
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("create table ") + QLatin1String(table) + QLatin1String(columns)))
            fail("Не удается инициализировать регистрационную БД\n\nДополнительно: %1", errorText(query, path_));
    }
    // Other users' agents share the file when it lies in the shared data folder.
    if (created)
        Vorlen::Platform::shareCreatedFile(QFile::encodeName(path).toStdString());
}

void SMDBManager::close()
{
    // Calling close() twice, or before open(), does nothing.
    if (!open_)
        return;
    {
        // The handle copy goes out of scope before removeDatabase, so no handle still refers to
        // the connection.
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    connectionName_.clear();
    open_ = false;
}

bool SMDBManager::isOpen() const
{
    return open_;
}

bool SMDBManager::isDeviceRegistered(std::uint32_t id)
{
    // A query error throws instead of answering false; any row with the id gives true.
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    if (!query.exec(QStringLiteral("select * from %1 where id=%2").arg(QLatin1String(kSmTable), idSql(id))))
        failWithId("Не удается проверить регистрационный статус СН (ID=%1)\n\nДополнительно: %2", id,
                   errorText(query, path_));
    return query.next();
}

bool SMDBManager::isAuthServerRegistered()
{
    // Any row in the table counts as a registered server; the id is not checked.
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    if (!query.exec(QStringLiteral("select * from %1").arg(QLatin1String(kAuthServerTable))))
        fail("Не удается проверить регистрационный статус сервера аутентификации\n\nДополнительно: %1",
             errorText(query, path_));
    return query.next();
}

void SMDBManager::registerDevice(std::uint32_t id, std::span<const std::uint8_t, 32> key,
                                 const RegistrationTime &time,
                                 std::span<const std::uint8_t, 64> description)
{
    // An id that already has a row is left unchanged, key and time included, and no error is
    // raised; only a new id is inserted.
    if (isDeviceRegistered(id))
        return;
    insertDevice(id, key, time, description);
}

void SMDBManager::insertDevice(std::uint32_t id, std::span<const std::uint8_t, 32> key, const RegistrationTime &time,
                               std::span<const std::uint8_t, 64> description)
{
    // The insert fails on the primary key when the id already exists, and that failure throws.
    // auth_list, rereg_list and checksum start out null.
    QByteArray keyBlob = blob(key.data(), key.size());
    QString error;
    bool ok = false;
    {
        QSqlQuery query(QSqlDatabase::database(connectionName_, false));
        query.prepare(QStringLiteral(
                          "insert into %1 (id, v_key, description, auth_list, rereg_list, reg_year, "
                          "reg_month, reg_day, reg_hour, reg_min, reg_sec, checksum) values (:id, :v_key, "
                          ":descr, :auth_list, :rereg_list, :reg_year, :reg_month, :reg_day, :reg_hour, "
                          ":reg_min, :reg_sec, :checksum);")
                          .arg(QLatin1String(kSmTable)));
        // qint64 keeps ids above 2^31 positive: 0xFFFFFFFF is stored as 4294967295, and readers
        // convert it back through toLongLong.
        query.bindValue(QStringLiteral(":id"), qint64(id));
        query.bindValue(QStringLiteral(":v_key"), keyBlob);
        query.bindValue(QStringLiteral(":descr"), blob(description.data(), description.size()));
        query.bindValue(QStringLiteral(":auth_list"), nullText());
        query.bindValue(QStringLiteral(":rereg_list"), nullText());
        query.bindValue(QStringLiteral(":reg_year"), time.year);
        query.bindValue(QStringLiteral(":reg_month"), time.month);
        query.bindValue(QStringLiteral(":reg_day"), time.day);
        query.bindValue(QStringLiteral(":reg_hour"), time.hour);
        query.bindValue(QStringLiteral(":reg_min"), time.minute);
        query.bindValue(QStringLiteral(":reg_sec"), time.second);
        query.bindValue(QStringLiteral(":checksum"), nullBlob());
        ok = query.exec();
        if (!ok)
            error = errorText(query, path_);
    }
    // Wiped before the failure is thrown, so the key copy is cleared on both paths.
    wipe(keyBlob);
    if (!ok)
        failWithId("Не удается выполнить регистрацию СН (ID=%1)\n\nДополнительно: %2", id, error);
}

void SMDBManager::readDeviceKey(std::uint32_t id, std::span<std::uint8_t, 32> key)
{
    // With no row for the id the method returns without error and leaves key as it was, so a
    // caller cannot tell this case from a successful read. A stored key of any length other than
    // 32 bytes throws after its copy is wiped.
    static const char kReadFailed[] =
        "Не удается считать ключ аутентификации СН (ID=%1)\n\nДополнительно: %2";
    QByteArray stored;
    {
        QSqlQuery query(QSqlDatabase::database(connectionName_, false));
        if (!query.exec(QStringLiteral("select v_key from %1 where id=%2;")
                            .arg(QLatin1String(kSmTable), idSql(id))))
            failWithId(kReadFailed, id, errorText(query, path_));
        if (!query.next())
            return;
        stored = query.value(0).toByteArray();
    }
    if (stored.size() != qsizetype(key.size())) {
        wipe(stored);
        failWithId(kReadFailed, id, tr("Размер ключа в БД некорректен"));
    }
    std::memcpy(key.data(), stored.constData(), key.size());
    wipe(stored);
}

void SMDBManager::deleteDevice(std::uint32_t id)
{
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    if (!query.exec(QStringLiteral("delete from %1 where id=%2;").arg(QLatin1String(kSmTable), idSql(id))))
        failWithId("Не удается удалить данные СН (ID=%1)\n\nДополнительно: %2", id, errorText(query, path_));
}

void SMDBManager::registerDeviceWithPending(std::uint32_t id, std::span<const std::uint8_t, 32> key,
                                            const RegistrationTime &time,
                                            std::span<const std::uint8_t, 64> description,
                                            const PendingOperation *pending)
{
    // Replaces the device row (delete then insert, so a re-registration overwrites key, time and
    // description) and its pending record in one transaction. Either every step lands or none
    // does; a null pending only clears the old record.
    WriteTransaction transaction(connectionName_, kPendingFailed);
    deleteDevice(id);
    insertDevice(id, key, time, description);
    clearPending(id);
    if (pending)
        writePending(*pending);
    transaction.commit();
}

void SMDBManager::forgetDevice(std::uint32_t id)
{
    // Removes the device row and its pending record together; an id with neither deletes nothing
    // and is not an error.
    WriteTransaction transaction(connectionName_, kPendingFailed);
    deleteDevice(id);
    clearPending(id);
    transaction.commit();
}

void SMDBManager::writePending(const PendingOperation &pending)
{
    // Insert or replace on the device id keeps at most one pending record per device, and a new
    // one overwrites the old. This method opens no transaction itself; the callers here wrap it in
    // one.
    QByteArray code = blob(pending.registrationCode.data(), qsizetype(pending.registrationCode.size()));
    QByteArray pin = blob(pending.pin.data(), qsizetype(pending.pin.size()));
    QString error;
    {
        QSqlQuery query(QSqlDatabase::database(connectionName_, false));
        query.prepare(QStringLiteral("insert or replace into %1 (id, kind, stage, code, pin) "
                                     "values (:id, :kind, :stage, :code, :pin);")
                          .arg(QLatin1String(kPendingTable)));
        query.bindValue(QStringLiteral(":id"), qint64(pending.deviceId));
        // The enums are stored as their int values: Registration 1, PinChange 2, AwaitingUser 0,
        // RollingBack 1.
        query.bindValue(QStringLiteral(":kind"), int(pending.kind));
        query.bindValue(QStringLiteral(":stage"), int(pending.stage));
        query.bindValue(QStringLiteral(":code"), code);
        query.bindValue(QStringLiteral(":pin"), pin);
        if (!query.exec())
            error = errorText(query, path_);
    }
    // Both copies are wiped before any throw, once the query that bound them is gone.
    wipe(code);
    wipe(pin);
    if (!error.isEmpty())
        fail(kPendingFailed, error);
}

void SMDBManager::recordPendingPin(std::uint32_t id, const PinBlock &pin)
{
    // Read and write share one transaction. An open Registration record keeps its kind, stage and
    // code and only gets the new PIN. In every other case (no record, or a PinChange record) a
    // PinChange record at stage AwaitingUser is written, with a default-constructed code.
    WriteTransaction transaction(connectionName_, kPendingFailed);
    PendingOperation pending;
    if (std::optional<PendingOperation> open = readPending(id);
        open && open->kind == PendingOperation::Kind::Registration) {
        pending = *open;
    } else {
        pending.deviceId = id;
        pending.kind = PendingOperation::Kind::PinChange;
    }
    pending.pin = pin;
    writePending(pending);
    transaction.commit();
}

std::optional<PendingOperation> SMDBManager::readPending(std::uint32_t id)
{
    // Returns nullopt when the device has no record. A blob shorter than its block fills only a
    // prefix and a longer one is cut: a 10-byte code fills the first 10 bytes, and the rest keeps
    // its default-constructed value.
    PendingOperation pending;
    QByteArray code, pin;
    {
        QSqlQuery query(QSqlDatabase::database(connectionName_, false));
        // Forward-only, because each row is read exactly once.
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("select kind, stage, code, pin from %1 where id=%2")
                            .arg(QLatin1String(kPendingTable), idSql(id))))
            fail(kPendingFailed, errorText(query, path_));
        if (!query.next())
            return std::nullopt;
        pending.deviceId = id;
        pending.kind = PendingOperation::Kind(query.value(0).toInt());
        pending.stage = PendingOperation::Stage(query.value(1).toInt());
        code = query.value(2).toByteArray();
        pin = query.value(3).toByteArray();
    }
    std::memcpy(pending.registrationCode.data(), code.constData(),
                std::min<std::size_t>(std::size_t(code.size()), pending.registrationCode.size()));
    std::memcpy(pending.pin.data(), pin.constData(), std::min<std::size_t>(std::size_t(pin.size()), pending.pin.size()));
    wipe(code);
    wipe(pin);
    return pending;
}

std::vector<std::uint32_t> SMDBManager::pendingDeviceIds()
{
    // Returns the ids of all open records. No order is requested from the database, and an empty
    // table gives an empty vector.
    std::vector<std::uint32_t> ids;
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("select id from %1").arg(QLatin1String(kPendingTable))))
        fail(kPendingFailed, errorText(query, path_));
    while (query.next())
        ids.push_back(std::uint32_t(query.value(0).toLongLong()));
    return ids;
}

void SMDBManager::clearPending(std::uint32_t id)
{
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    // Deleting a record that does not exist is not an error.
    if (!query.exec(QStringLiteral("delete from %1 where id=%2;").arg(QLatin1String(kPendingTable), idSql(id))))
        fail(kPendingFailed, errorText(query, path_));
}

void SMDBManager::registeredDevices(std::vector<RegisteredDevice> &devices)
{
    // The output is cleared first, so a failed query leaves the caller with an empty list. Keys
    // are not read here.
    devices.clear();
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("select id, description, reg_year, reg_month, reg_day, reg_hour, "
                                   "reg_min, reg_sec from %1")
                        .arg(QLatin1String(kSmTable))))
        fail("Не удается считать регистрационные данные СН\n\nДополнительно: %1", errorText(query, path_));
    while (query.next()) {
        RegisteredDevice device;
        device.id = std::uint32_t(query.value(0).toLongLong());
        const QByteArray description = query.value(1).toByteArray();
        // A description longer than 64 bytes is cut; a shorter one leaves the remaining bytes
        // zero, because each RegisteredDevice starts zeroed.
        std::memcpy(device.description, description.constData(),
                    std::min<std::size_t>(description.size(), sizeof device.description));
        device.time.year = query.value(2).toInt();
        device.time.month = query.value(3).toInt();
        device.time.day = query.value(4).toInt();
        device.time.hour = query.value(5).toInt();
        device.time.minute = query.value(6).toInt();
        device.time.second = query.value(7).toInt();
        devices.push_back(device);
    }
}

void SMDBManager::registerAuthServer(const AuthServerRecord &record)
{
    static const char kRegisterFailed[] =
        "Не удается выполнить регистрацию сервера аутентификации\n\nДополнительно: %1";
    // A second server record is refused, so this method inserts at most one row. The checksum
    // column is left out and stays null.
    if (isAuthServerRegistered())
        fail(kRegisterFailed, tr("Сервер аутентификации уже зарегистрирован"));

    // The key, pin and rnd_state copies are wiped on both paths; the description is bound as a
    // temporary and is not wiped.
    QByteArray key = blob(record.key, sizeof record.key);
    QByteArray pin = blob(record.pin, sizeof record.pin);
    QByteArray rndState = blob(record.rnd_state, sizeof record.rnd_state);
    QString error;
    bool ok = false;
    {
        QSqlQuery query(QSqlDatabase::database(connectionName_, false));
        query.prepare(QStringLiteral("insert into %1 (id, key, pin, rnd_state, description) values (:id, "
                                     ":key, :pin, :rnd_state, :description);")
                          .arg(QLatin1String(kAuthServerTable)));
        query.bindValue(QStringLiteral(":id"), qint64(record.id));
        query.bindValue(QStringLiteral(":key"), key);
        query.bindValue(QStringLiteral(":pin"), pin);
        query.bindValue(QStringLiteral(":rnd_state"), rndState);
        query.bindValue(QStringLiteral(":description"), blob(record.description, sizeof record.description));
        ok = query.exec();
        if (!ok)
            error = errorText(query, path_);
    }
    wipe(key);
    wipe(pin);
    wipe(rndState);
    if (!ok)
        fail(kRegisterFailed, error);
}

void SMDBManager::readAuthServer(AuthServerRecord &record)
{
    // Only the first row is read, and a missing row throws. key, pin and rnd_state must match
    // their field sizes exactly. A description may be shorter than its field; then only its bytes
    // are copied, and the rest of record.description keeps what the caller put there.
    static const char kReadFailed[] =
        "Не удается считать информацию сервера аутентификации\n\nДополнительно: %1";
    QByteArray key, pin, rndState, description;
    qint64 id = 0;
    {
        QSqlQuery query(QSqlDatabase::database(connectionName_, false));
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("select id, key, pin, rnd_state, description from %1")
                            .arg(QLatin1String(kAuthServerTable))))
            fail(kReadFailed, errorText(query, path_));
        if (!query.next())
            fail(tr("Сервер Аутентификации не зарегистрирован"));
        id = query.value(0).toLongLong();
        key = query.value(1).toByteArray();
        pin = query.value(2).toByteArray();
        rndState = query.value(3).toByteArray();
        description = query.value(4).toByteArray();
    }

    // All sizes are checked before anything is copied, so on a size error the record is not
    // touched at all.
    const char *sizeError = nullptr;
    if (key.size() != qsizetype(sizeof record.key))
        sizeError = "Размер ключа в БД некорректен";
    else if (pin.size() != qsizetype(sizeof record.pin))
        sizeError = "Размер PIN кода в БД некорректен";
    else if (rndState.size() != qsizetype(sizeof record.rnd_state))
        sizeError = "Размер случайной последовательности в БД некорректен";
    else if (description.size() > qsizetype(sizeof record.description))
        sizeError = "Размер описания в БД некорректен";

    if (!sizeError) {
        record.id = std::uint32_t(id);
        std::memcpy(record.key, key.constData(), sizeof record.key);
        std::memcpy(record.pin, pin.constData(), sizeof record.pin);
        std::memcpy(record.rnd_state, rndState.constData(), sizeof record.rnd_state);
        std::memcpy(record.description, description.constData(), std::size_t(description.size()));
    }
    wipe(key);
    wipe(pin);
    wipe(rndState);
    if (sizeError)
        fail(kReadFailed, tr(sizeError));
}

// Sets rnd_state on every server row (the update has no where clause), which is the one row that
// registerAuthServer allows. It runs outside a transaction; advanceRndState is the
// read-modify-write form.
void SMDBManager::updateRndState(std::span<const std::uint8_t, 32> rndState)
{
    QByteArray state = blob(rndState.data(), rndState.size());
    QString error;
    bool ok = false;
    {
        QSqlQuery query(QSqlDatabase::database(connectionName_, false));
        query.prepare(QStringLiteral("update ") + QLatin1String(kAuthServerTable)
                      + QStringLiteral(" set rnd_state=:rnd_state;"));
        query.bindValue(QStringLiteral(":rnd_state"), state);
        ok = query.exec();
        if (!ok)
            error = errorText(query, path_);
    }
    wipe(state);
    if (!ok)
        fail("Не удается обновить состояние датчика псевдослучайной последовательности сервера "
             "аутентификации\n\nДополнительно: %1",
             error);
}

// Reads the stored state into state, calls advance, writes the state back only if its bytes
// changed, then commits, all under one write lock. advance takes no arguments, so any change it
// makes has to go into the state buffer, which is compared with the value read. Any throw,
// advance's included, rolls back and is rethrown, so the stored state moves only when commit
// succeeds.
void SMDBManager::advanceRndState(std::span<std::uint8_t, 32> state, const std::function<void()> &advance)
{
    static const char kReadFailed[] =
        "Не удается считать информацию сервера аутентификации\n\nДополнительно: %1";
    static const char kUpdateFailed[] =
        "Не удается обновить состояние датчика псевдослучайной последовательности сервера "
        "аутентификации\n\nДополнительно: %1";

    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    {
        // Immediate: take the write lock now, so that two connections never both read the
        // state and then race to write it.
        QSqlQuery begin(db);
        if (!begin.exec(QStringLiteral("begin immediate")))
            fail(kUpdateFailed, errorText(begin, path_));
    }
    // The rollback's result is not checked; the original exception is the one that leaves.
    auto rollback = [&db] {
        QSqlQuery query(db);
        query.exec(QStringLiteral("rollback"));
    };

    // Declared outside the try, so the catch can wipe it if a failure comes after it has been
    // filled.
    QByteArray stored;
    std::uint8_t before[32];
    WipeOnExit guardBefore(before);
    try {
        {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            if (!query.exec(QStringLiteral("select rnd_state from %1").arg(QLatin1String(kAuthServerTable))))
                fail(kReadFailed, errorText(query, path_));
            if (!query.next())
                fail(tr("Сервер Аутентификации не зарегистрирован"));
            stored = query.value(0).toByteArray();
        }
        if (stored.size() != qsizetype(state.size()))
            fail(kReadFailed, tr("Размер случайной последовательности в БД некорректен"));
        std::memcpy(state.data(), stored.constData(), state.size());
        std::memcpy(before, stored.constData(), sizeof before);
        wipe(stored);

        advance();

        // With the state unchanged the update is skipped, and the commit only ends the transaction
        // and releases the lock.
        if (std::memcmp(before, state.data(), sizeof before) != 0) {
            QByteArray next = blob(state.data(), state.size());
            QString error;
            {
                QSqlQuery query(db);
                query.prepare(QStringLiteral("update ") + QLatin1String(kAuthServerTable)
                              + QStringLiteral(" set rnd_state=:rnd_state;"));
                query.bindValue(QStringLiteral(":rnd_state"), next);
                if (!query.exec())
                    error = errorText(query, path_);
            }
            wipe(next);
            if (!error.isEmpty())
                fail(kUpdateFailed, error);
        }
        QSqlQuery commit(db);
        if (!commit.exec(QStringLiteral("commit")))
            fail(kUpdateFailed, errorText(commit, path_));
    } catch (...) {
        wipe(stored);
        rollback();
        throw;
    }
}

void SMDBManager::deleteAuthServer()
{
    // Deletes every server row; an empty table is not an error.
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    if (!query.exec(QStringLiteral("delete from ") + QLatin1String(kAuthServerTable)))
        fail("Не удается удалить данные сервера аутентификации\n\nДополнительно: %1", errorText(query, path_));
}

void SMDBManager::setVersion(const DbVersion &version)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    // The first call creates the table and inserts one row; later calls update every row in place.
    // If the table exists but has no row, the update changes nothing and no error is raised.
    const bool exists = db.tables().contains(QLatin1String(kVersionTable));
    QSqlQuery query(db);
    if (exists) {
        query.prepare(QStringLiteral("update ") + QLatin1String(kVersionTable)
                      + QStringLiteral(" set major_version=:major_version, minor_version=:minor_version, "
                                       "description=:description;"));
    } else {
        if (!query.exec(QStringLiteral("create table ") + QLatin1String(kVersionTable)
                        + QLatin1String(kVersionColumns)))
            fail("Не удается инициализировать регистрационную БД\n\nДополнительно: %1", errorText(query, path_));
        query.prepare(QStringLiteral("insert into %1 (major_version, minor_version, description, checksum) "
                                     "values (:major_version, :minor_version, :description, :checksum);")
                          .arg(QLatin1String(kVersionTable)));
        query.bindValue(QStringLiteral(":checksum"), nullBlob());
    }
    // Stored as plain ints; readVersion narrows them back to 8 bits.
    query.bindValue(QStringLiteral(":major_version"), int(version.major));
    query.bindValue(QStringLiteral(":minor_version"), int(version.minor));
    query.bindValue(QStringLiteral(":description"), QString::fromStdString(version.description));
    if (!query.exec())
        fail("Не удается установить значение версии БД\n\nДополнительно: %1", errorText(query, path_));
}

DbVersion SMDBManager::readVersion()
{
    // A missing table or an empty table returns a default DbVersion, and only the first row is
    // read.
    DbVersion version;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.tables().contains(QLatin1String(kVersionTable)))
        return version;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("select major_version, minor_version, description from %1")
                        .arg(QLatin1String(kVersionTable))))
        fail("Не удается считать информацию о версии\n\nДополнительно: %1", errorText(query, path_));
    if (!query.next())
        return version;
    // Stored numbers are cut to 8 bits: a stored 300 reads back as 44.
    version.major = std::uint8_t(query.value(0).toUInt());
    version.minor = std::uint8_t(query.value(1).toUInt());
    version.description = query.value(2).toString().toStdString();
    return version;
}

} // namespace Vorlen::Core::AuthenticationServer
