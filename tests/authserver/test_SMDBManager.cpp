// Registration database: what the managers write to sm.db, what they read back, and the
// exact failure texts.
#include "AuthSMDBManager.h"
#include "DatabaseErrorText.h"
#include "OperationError.h"
#include "SMDBManager.h"
#include "TestSupport.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QVariant>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

using namespace Vorlen::Core::AuthenticationServer;

// Readable failure output for Qt strings.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The literal's bytes as a std::string, ready to join with paths and compare with what().
std::string utf8(const char *text)
{
    return std::string(text);
}

// N bytes counting up from first; the uint8_t cast wraps, so filled<4>(0xFE) gives FE FF 00 01.
template <std::size_t N>
std::array<std::uint8_t, N> filled(std::uint8_t first)
{
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i)
        bytes[i] = std::uint8_t(first + i);
    return bytes;
}

// A blob of exactly size copies of value.
QByteArray bytes(int size, char value)
{
    return QByteArray(size, value);
}

// A connection of the test's own, used to look at and tamper with the file directly.
class RawDb {
public:
    // The UUID name gives each RawDb its own connection beside the manager's. The busy timeout
    // lets its statements wait up to 5 s for another connection's lock.
    explicit RawDb(const QString &path)
        : name_(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    // Closes first, then removes the named connection.
    ~RawDb()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // Looks up the existing connection without opening it again.
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

    // Binds values by position to the ? placeholders. A failed prepare or exec fails the test and
    // returns from exec early.
    void exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(db());
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // All values of the first column of a query, as text.
    QStringList column(const QString &sql)
    {
        QStringList out;
        QSqlQuery q(db());
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        // A null value comes back as the text NULL, so tests can tell it from empty text.
        while (q.next())
            out << (q.value(0).isNull() ? QStringLiteral("NULL") : q.value(0).toString());
        return out;
    }
    // Only the first row; the list is empty when the query returns none.
    QVariantList row(const QString &sql)
    {
        QVariantList out;
        QSqlQuery q(db());
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out << q.value(i);
        return out;
    }
    QStringList tables() const { return db().tables(); }

private:
    QString name_;
};

class SMDBManagerTest : public ::testing::Test {
protected:
    // Each test gets a fresh sm.db in its own temporary folder, opened by the manager before the
    // test body runs.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("sm.db"));
        manager_.open(path_);
    }

    // A server row whose fields have distinct fill bytes; r{} leaves the description zero after
    // its eight letters.
    AuthServerRecord serverRecord() const
    {
        AuthServerRecord r{};
        r.id = 0x01020304;
        std::memset(r.key, 0x11, sizeof r.key);
        std::memset(r.pin, 0x22, sizeof r.pin);
        std::memset(r.rnd_state, 0x33, sizeof r.rnd_state);
        std::memcpy(r.description, "computer", 8);
        return r;
    }

    // Runs op and returns the text of the database error it throws ("" when none).
    template <typename Op>
    static std::string thrownText(Op op)
    {
        // Only OperationError is caught, and it must carry the database code. Any other exception
        // passes out of thrownText.
        try {
            op();
        } catch (const OperationError &e) {
            EXPECT_EQ(e.code(), ErrorCode::Database);
            return e.what();
        }
        return {};
    }

    QTemporaryDir dir_;
    QString path_;
    SMDBManager manager_;
};

TEST_F(SMDBManagerTest, FreshFileGetsDeviceAndServerTablesButNoVersion)
{
    // Opening through the fixture's manager made the two tables; a version table appears only
    // through setVersion.
    RawDb raw(path_);
    // SQLite keeps the statement text, its leading "create table" in capitals.
    EXPECT_TRUE(raw.tables().contains("sm"));
    EXPECT_TRUE(raw.tables().contains("authserver"));
    EXPECT_FALSE(raw.tables().contains("version"));
    // The stored statement must match exactly, including the two spaces after reg_month, so any
    // change to the schema text fails here.
    EXPECT_EQ(raw.column("select sql from sqlite_master where name='sm'"),
              QStringList{"CREATE TABLE sm(id INTEGER PRIMARY KEY, v_key BLOB, description BLOB, "
                          "auth_list TEXT, rereg_list TEXT, reg_year INTEGER, reg_month INTEGER,  "
                          "reg_day INTEGER, reg_hour INTEGER, reg_min INTEGER, reg_sec INTEGER, "
                          "checksum BLOB)"});
    EXPECT_EQ(raw.column("select sql from sqlite_master where name='authserver'"),
              QStringList{"CREATE TABLE authserver(id INTEGER PRIMARY KEY, key BLOB, pin BLOB, "
                          "rnd_state BLOB, description BLOB, checksum BLOB)"});

    // Without a version table the version reads as 255.255 with an empty description.
    const DbVersion v = manager_.readVersion();
    EXPECT_EQ(v.major, 255);
    EXPECT_EQ(v.minor, 255);
    EXPECT_EQ(v.description, "");
    EXPECT_FALSE(manager_.isAuthServerRegistered());
}

TEST_F(SMDBManagerTest, ReopenFailsButTwoManagersShareOneFile)
{
    // A second open on the same manager throws and leaves its connection open.
    EXPECT_EQ(thrownText([&] { manager_.open(path_); }),
              utf8("Не удается открыть регистрационную БД СН: ") + path_.toStdString()
                  + utf8("\n\nДополнительно: Повторное открытие регистрационной БД"));
    EXPECT_TRUE(manager_.isOpen());

    // Another manager opens the same file under a different connection name, and a row written by
    // one is seen by the other.
    SMDBManager second;
    second.open(path_);
    EXPECT_NE(second.connectionName(), manager_.connectionName());
    const auto key = filled<32>(1);
    const auto descr = filled<64>(100);
    manager_.registerDevice(7, key, RegistrationTime{}, descr);
    EXPECT_TRUE(second.isDeviceRegistered(7));

    // Closing one leaves the other working, and removes its own connection.
    const QString name = second.connectionName();
    second.close();
    EXPECT_FALSE(second.isOpen());
    // close removes the connection from Qt's registry, so its name is gone.
    EXPECT_FALSE(QSqlDatabase::contains(name));
    EXPECT_TRUE(manager_.isDeviceRegistered(7));
    second.open(path_);
    EXPECT_TRUE(second.isDeviceRegistered(7));
}

TEST(SMDBManagerOpen, FileThatIsNotSqliteFailsWithTheOpenText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sm.db");
    // Text that SQLite cannot read as a database, so the open must fail.
    const QByteArray garbage("this is a text file, not a database, long enough to have a header......");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    SMDBManager m;
    std::string text;
    try {
        m.open(path);
    } catch (const OperationError &e) {
        text = e.what();
    }
    const std::string prefix = utf8("Не удается открыть регистрационную БД СН: ") + path.toStdString()
        + utf8("\n\nДополнительно: ");
    ASSERT_EQ(text.substr(0, prefix.size()), prefix);
    EXPECT_GT(text.size(), prefix.size()); // the driver's reason follows
    EXPECT_FALSE(m.isOpen());
    // The failed open leaves the file's bytes as they were.
    EXPECT_EQ(VorlenTest::readWholeFile(path), garbage.toStdString());
}

// In a shared (setgid) data folder a new database is made group read/write, so the agents
// of other users can open it too.
TEST(SMDBManagerOpen, NewFileInSharedFolderIsGroupWritable)
{
    QTemporaryDir dir;
    struct stat st {};
    // Adds the setgid and group rwx bits to the folder's mode; where that is refused, the test is
    // skipped.
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &st), 0);
    if (::chmod(QFile::encodeName(dir.path()).constData(), (st.st_mode & 07777) | S_ISGID | S_IRWXG) != 0)
        GTEST_SKIP() << "cannot mark the folder setgid";
    const QString path = dir.filePath("sm.db");
    SMDBManager m;
    m.open(path);
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The new file is group readable and writable.
    EXPECT_TRUE(st.st_mode & S_IWGRP);
    EXPECT_TRUE(st.st_mode & S_IRGRP);
}

TEST_F(SMDBManagerTest, RegisteredDeviceRowHoldsWhatWasGiven)
{
    // weekDay has no column in sm, so it is given but never read back.
    RegistrationTime t;
    t.year = 2012;
    t.month = 3;
    t.day = 31;
    t.hour = 23;
    t.minute = 59;
    t.second = 58;
    t.weekDay = 6;
    const auto key = filled<32>(0x40);
    const auto descr = filled<64>(0x80);
    manager_.registerDevice(0x12345678, key, t, descr);

    RawDb raw(path_);
    const QVariantList row = raw.row("select id, v_key, description, auth_list, rereg_list, reg_year, "
                                     "reg_month, reg_day, reg_hour, reg_min, reg_sec, checksum from sm");
    // Twelve values, in the order of the select.
    ASSERT_EQ(row.size(), 12);
    EXPECT_EQ(row[0].toLongLong(), 0x12345678);
    EXPECT_EQ(row[1].toByteArray(), QByteArray(reinterpret_cast<const char *>(key.data()), 32));
    EXPECT_EQ(row[2].toByteArray(), QByteArray(reinterpret_cast<const char *>(descr.data()), 64));
    // auth_list, rereg_list and checksum stay null after a registration.
    EXPECT_TRUE(row[3].isNull());
    EXPECT_TRUE(row[4].isNull());
    EXPECT_EQ((QList<int>{row[5].toInt(), row[6].toInt(), row[7].toInt(), row[8].toInt(), row[9].toInt(),
                          row[10].toInt()}),
              (QList<int>{2012, 3, 31, 23, 59, 58}));
    EXPECT_TRUE(row[11].isNull());
    // The key and the description are stored as blobs, not text.
    EXPECT_EQ(raw.column("select typeof(v_key) || typeof(description) from sm"), QStringList{"blobblob"});

    // Registering the id again changes nothing.
    manager_.registerDevice(0x12345678, filled<32>(0), RegistrationTime{}, filled<64>(0));
    EXPECT_EQ(raw.column("select count(*) from sm"), QStringList{"1"});
    std::array<std::uint8_t, 32> read{};
    manager_.readDeviceKey(0x12345678, read);
    EXPECT_EQ(read, key);

    // The three preset entries are replaced, leaving only the stored device.
    std::vector<RegisteredDevice> devices(3);
    manager_.registeredDevices(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].id, 0x12345678u);
    EXPECT_EQ(std::memcmp(devices[0].description, descr.data(), 64), 0);
    EXPECT_EQ(devices[0].time.year, 2012);
    EXPECT_EQ(devices[0].time.second, 58);
}

TEST_F(SMDBManagerTest, AbsentDeviceIsNoErrorAndLeavesTheKeyBuffer)
{
    // An unknown id gives false without throwing, the key buffer keeps its 0xA5 fill, and deletion
    // is a no-op.
    EXPECT_FALSE(manager_.isDeviceRegistered(5));
    std::array<std::uint8_t, 32> key;
    key.fill(0xA5);
    manager_.readDeviceKey(5, key);
    for (auto b : key)
        ASSERT_EQ(b, 0xA5);
    EXPECT_NO_THROW(manager_.deleteDevice(5));
}

TEST_F(SMDBManagerTest, LargestIdIsWrittenAsDecimalAndShownAsHex)
{
    // 0xFFFFFFFF, the largest 32-bit id, which SQLite stores as a plain 64-bit integer.
    const std::uint32_t id = 4294967295u;
    manager_.registerDevice(id, filled<32>(1), RegistrationTime{}, filled<64>(2));
    EXPECT_TRUE(manager_.isDeviceRegistered(id));
    // The neighbouring id must not match.
    EXPECT_FALSE(manager_.isDeviceRegistered(0xFFFFFFFEu));
    RawDb raw(path_);
    EXPECT_EQ(raw.column("select id from sm"), QStringList{"4294967295"});
    std::vector<RegisteredDevice> devices;
    manager_.registeredDevices(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].id, id);

    // A damaged key of that device names it as eight letters f.
    raw.exec("update sm set v_key=?", {bytes(31, 'k')});
    std::array<std::uint8_t, 32> key{};
    // The text names the id as eight lowercase hex digits, zero-padded like ID=00000001 elsewhere;
    // a 31-byte key is refused.
    EXPECT_EQ(thrownText([&] { manager_.readDeviceKey(id, key); }),
              utf8("Не удается считать ключ аутентификации СН (ID=ffffffff)\n\nДополнительно: "
                   "Размер ключа в БД некорректен"));

    // Deleting the device removes its row even with the damaged key.
    manager_.deleteDevice(id);
    EXPECT_EQ(raw.column("select count(*) from sm"), QStringList{"0"});
}

TEST_F(SMDBManagerTest, DeviceListCutsLongDescriptionsAndClearsTheCallersList)
{
    RawDb raw(path_);
    // Rows written directly: a 70-byte description with a full time, and a 3-byte one with null
    // time fields.
    raw.exec("insert into sm (id, description, reg_year, reg_month, reg_day, reg_hour, reg_min, reg_sec) "
             "values (1, ?, 2020, 1, 2, 3, 4, 5)",
             {bytes(70, 'L')});
    raw.exec("insert into sm (id, description) values (2, ?)", {bytes(3, 'S')});
    std::vector<RegisteredDevice> devices(5);
    manager_.registeredDevices(devices);
    ASSERT_EQ(devices.size(), 2u);
    // The 70-byte description is cut to the 64-byte field. The test expects id 1 first.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(devices[0].description), 64), bytes(64, 'L'));
    // The short description is copied and the byte after it is zero.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(devices[1].description), 4), QByteArray("SSS\0", 4));
    EXPECT_EQ(devices[0].time.day, 2);
    EXPECT_EQ(devices[0].time.second, 5);
}

TEST_F(SMDBManagerTest, ServerRowRoundTripAndSecondRegistrationFails)
{
    const AuthServerRecord written = serverRecord();
    // The description is "computer" followed by 56 zero bytes, stored as a full 64-byte blob.
    manager_.registerAuthServer(written);
    EXPECT_TRUE(manager_.isAuthServerRegistered());

    RawDb raw(path_);
    const QVariantList row = raw.row("select id, key, pin, rnd_state, description, checksum from authserver");
    ASSERT_EQ(row.size(), 6);
    EXPECT_EQ(row[0].toLongLong(), 0x01020304);
    EXPECT_EQ(row[1].toByteArray(), bytes(32, 0x11));
    EXPECT_EQ(row[2].toByteArray(), bytes(16, 0x22));
    EXPECT_EQ(row[3].toByteArray(), bytes(32, 0x33));
    EXPECT_EQ(row[4].toByteArray().size(), 64);
    EXPECT_TRUE(row[5].isNull());

    AuthServerRecord read;
    // The 0xEE fill makes the comparison fail if any field is left unread.
    std::memset(&read, 0xEE, sizeof read);
    manager_.readAuthServer(read);
    EXPECT_EQ(std::memcmp(&read, &written, sizeof read), 0);

    // The second registration is refused, and the row count stays at one.
    EXPECT_EQ(thrownText([&] { manager_.registerAuthServer(written); }),
              utf8("Не удается выполнить регистрацию сервера аутентификации\n\nДополнительно: "
                   "Сервер аутентификации уже зарегистрирован"));
    EXPECT_EQ(raw.column("select count(*) from authserver"), QStringList{"1"});

    // Only the generator state changes.
    manager_.updateRndState(filled<32>(0x90));
    // Starting from a copy of written means the comparisons test only what the read brings back.
    AuthServerRecord updated = written;
    manager_.readAuthServer(updated);
    EXPECT_EQ(std::memcmp(updated.rnd_state, filled<32>(0x90).data(), 32), 0);
    EXPECT_EQ(std::memcmp(updated.key, written.key, 32), 0);
    EXPECT_EQ(std::memcmp(updated.pin, written.pin, 16), 0);

    manager_.deleteAuthServer();
    EXPECT_FALSE(manager_.isAuthServerRegistered());
    // After deletion, reading throws a bare text without the detail part the other errors carry.
    EXPECT_EQ(thrownText([&] { manager_.readAuthServer(read); }),
              utf8("Сервер Аутентификации не зарегистрирован"));
}

TEST_F(SMDBManagerTest, ServerRowWithWrongSizesIsRefused)
{
    struct Case {
        const char *column;
        int size;
        const char *detail;
    };
    // Each case spoils one column. Key sizes 31 and 33 are both refused, so the size must be
    // exact, and an empty rnd_state is refused too.
    const Case cases[] = {
        {"key", 31, "Размер ключа в БД некорректен"},
        {"key", 33, "Размер ключа в БД некорректен"},
        {"pin", 15, "Размер PIN кода в БД некорректен"},
        {"rnd_state", 0, "Размер случайной последовательности в БД некорректен"},
        {"description", 65, "Размер описания в БД некорректен"},
    };
    manager_.registerAuthServer(serverRecord());
    RawDb raw(path_);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        // The row is rebuilt with correct sizes before each spoiled column, so only one column is
        // wrong at a time.
        raw.exec("delete from authserver");
        raw.exec("insert into authserver (id, key, pin, rnd_state, description) values (1, ?, ?, ?, ?)",
                 {bytes(32, 1), bytes(16, 2), bytes(32, 3), bytes(64, 4)});
        // The column name is pasted into the statement; only the blob is bound.
        raw.exec(QStringLiteral("update authserver set %1=?").arg(c.column), {bytes(c.size, 9)});
        AuthServerRecord r{};
        EXPECT_EQ(thrownText([&] { manager_.readAuthServer(r); }),
                  utf8("Не удается считать информацию сервера аутентификации\n\nДополнительно: ")
                      + c.detail);
    }

    // A short description fills the start of the field and leaves the rest as it was.
    raw.exec("update authserver set description=?, key=?, pin=?, rnd_state=?",
             {QByteArray("0123456789"), bytes(32, 1), bytes(16, 2), bytes(32, 3)});
    AuthServerRecord r;
    std::memset(r.description, 'x', sizeof r.description);
    manager_.readAuthServer(r);
    // Ten bytes are copied and the 54 'x' after them are untouched, so a short description is not
    // padded here.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(r.description), 64),
              QByteArray("0123456789") + bytes(54, 'x'));
}

TEST_F(SMDBManagerTest, VersionIsInsertedOnceThenUpdated)
{
    // With no version table, setVersion creates it and inserts the row. The second call updates
    // that row, as the single count shows.
    manager_.setVersion(DbVersion{1, 1, "first"});
    EXPECT_EQ(manager_.readVersion().description, "first");
    manager_.setVersion(DbVersion{2, 7, "второй"});
    const DbVersion v = manager_.readVersion();
    EXPECT_EQ(v.major, 2);
    EXPECT_EQ(v.minor, 7);
    EXPECT_EQ(v.description, "второй");
    RawDb raw(path_);
    EXPECT_EQ(raw.column("select count(*) from version"), QStringList{"1"});
    // The version row's checksum stays null.
    EXPECT_EQ(raw.column("select checksum from version"), QStringList{"NULL"});
}

TEST_F(SMDBManagerTest, EmptyVersionTableStaysWithoutVersion)
{
    {
        RawDb raw(path_);
        // A version table made by hand with no rows. setVersion then leaves it empty, so the
        // version stays missing.
        raw.exec("create table version(major_version INTEGER, minor_version INTEGER, description TEXT, "
                 "checksum BLOB)");
    }
    manager_.setVersion(DbVersion{1, 1, ""});
    const DbVersion v = manager_.readVersion();
    EXPECT_EQ(v.major, 255);
    EXPECT_EQ(v.minor, 255);
    EXPECT_TRUE(v.isMissing());
}

TEST_F(SMDBManagerTest, DriverFailuresCarryTheOperationText)
{
    {
        RawDb raw(path_);
        // Dropping both tables and giving version a column the manager does not use makes every
        // call fail in the driver.
        raw.exec("drop table sm");
        raw.exec("drop table authserver");
        raw.exec("create table version(x INTEGER)");
    }
    std::array<std::uint8_t, 32> key{};
    AuthServerRecord record = serverRecord();
    std::vector<RegisteredDevice> devices;
    struct Case {
        const char *name;
        std::function<void()> op;
        std::string prefix;
    };
    // registerDevice and registerAuthServer fail at their status check first, so they carry the
    // check's prefix. Device ids appear as eight hex digits, so 0xab shows as 000000ab.
    const Case cases[] = {
        {"isDeviceRegistered", [&] { manager_.isDeviceRegistered(1); },
         "Не удается проверить регистрационный статус СН (ID=00000001)\n\nДополнительно: "},
        {"registerDevice", [&] { manager_.registerDevice(0xab, key, {}, filled<64>(0)); },
         "Не удается проверить регистрационный статус СН (ID=000000ab)\n\nДополнительно: "},
        {"readDeviceKey", [&] { manager_.readDeviceKey(2, key); },
         "Не удается считать ключ аутентификации СН (ID=00000002)\n\nДополнительно: "},
        {"deleteDevice", [&] { manager_.deleteDevice(3); },
         "Не удается удалить данные СН (ID=00000003)\n\nДополнительно: "},
        {"registeredDevices", [&] { manager_.registeredDevices(devices); },
         "Не удается считать регистрационные данные СН\n\nДополнительно: "},
        {"isAuthServerRegistered", [&] { manager_.isAuthServerRegistered(); },
         "Не удается проверить регистрационный статус сервера аутентификации\n\nДополнительно: "},
        {"registerAuthServer", [&] { manager_.registerAuthServer(record); },
         "Не удается проверить регистрационный статус сервера аутентификации\n\nДополнительно: "},
        {"readAuthServer", [&] { manager_.readAuthServer(record); },
         "Не удается считать информацию сервера аутентификации\n\nДополнительно: "},
        {"updateRndState", [&] { manager_.updateRndState(key); },
         "Не удается обновить состояние датчика псевдослучайной последовательности сервера "
         "аутентификации\n\nДополнительно: "},
        {"deleteAuthServer", [&] { manager_.deleteAuthServer(); },
         "Не удается удалить данные сервера аутентификации\n\nДополнительно: "},
        {"setVersion", [&] { manager_.setVersion(DbVersion{1, 1, ""}); },
         "Не удается установить значение версии БД\n\nДополнительно: "},
        {"readVersion", [&] { manager_.readVersion(); },
         "Не удается считать информацию о версии\n\nДополнительно: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = thrownText(c.op);
        // The text must go past the prefix, carrying the driver's reason.
        ASSERT_GT(text.size(), c.prefix.size());
        EXPECT_EQ(text.substr(0, c.prefix.size()), c.prefix);
    }
    // The failures leave the manager open.
    EXPECT_TRUE(manager_.isOpen());
}

TEST_F(SMDBManagerTest, AuthWrapperReadsAndUpdatesTheServerRow)
{
    manager_.registerAuthServer(serverRecord());
    // The wrapper opens by a std::string path, on a connection of its own beside the fixture's
    // manager.
    AuthSMDBManager auth;
    auth.open(path_.toStdString());
    auth.updateRndState(filled<32>(7));
    AuthServerRecord r{};
    auth.readAuthServer(r);
    EXPECT_EQ(std::memcmp(r.rnd_state, filled<32>(7).data(), 32), 0);
    auth.close();
}

// Connections of their own (as the agents of several users have) advance the stored state
// at the same time: every advance starts from the state the previous one stored.
TEST_F(SMDBManagerTest, ConcurrentAdvancesOfTheStateLoseNothing)
{
    // The counter starts at zero in the stored state.
    AuthServerRecord record = serverRecord();
    std::memset(record.rnd_state, 0, sizeof record.rnd_state);
    manager_.registerAuthServer(record);

    constexpr int kThreads = 4;
    constexpr int kAdvances = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // One manager per thread, so each has its own connection to the file.
            SMDBManager own;
            own.open(path_);
            for (int i = 0; i < kAdvances; ++i) {
                // state starts zeroed on every pass. The count reaches 100 only if advanceRndState
                // gives the callback the stored state and stores what the callback leaves.
                std::array<std::uint8_t, 32> state{};
                try {
                    // The state's first two bytes count the advances.
                    own.advanceRndState(state, [&] {
                        // A two-byte little-endian counter; 100 fits in the first byte.
                        const int n = state[0] | state[1] << 8;
                        state[0] = std::uint8_t((n + 1) & 0xFF);
                        state[1] = std::uint8_t((n + 1) >> 8);
                    });
                } catch (const OperationError &) {
                    ++failures;
                }
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    AuthServerRecord read{};
    manager_.readAuthServer(read);
    // 4 threads times 25 advances gives 100; any lost update leaves fewer.
    EXPECT_EQ(read.rnd_state[0] | read.rnd_state[1] << 8, kThreads * kAdvances);
}

TEST_F(SMDBManagerTest, FailedAdvanceStoresNothing)
{
    manager_.registerAuthServer(serverRecord());
    std::array<std::uint8_t, 32> state{};
    // The callback's exception passes through unchanged, and the 0x77 fill it wrote is not stored.
    EXPECT_THROW(manager_.advanceRndState(state,
                                          [&] {
                                              state.fill(0x77);
                                              throw std::logic_error("step failed");
                                          }),
                 std::logic_error);
    AuthServerRecord read{};
    manager_.readAuthServer(read);
    // The first byte is still the 0x33 from serverRecord.
    EXPECT_EQ(read.rnd_state[0], 0x33);
    // The connection is usable afterwards (no transaction left open).
    EXPECT_NO_THROW(manager_.updateRndState(state));
}

// Another connection holds the write lock for a while: writers wait for it instead of
// failing with "database is locked".
TEST_F(SMDBManagerTest, WritersWaitForAnotherConnectionsLock)
{
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        RawDb raw(path_);
        // begin immediate takes the write lock, and the insert stays uncommitted until the commit.
        raw.exec("begin immediate");
        raw.exec("insert into sm (id) values (100)");
        locked = true;
        while (!release)
            QThread::msleep(5);
        // The lock is held another 300 ms after release is set, so registerDevice runs into it.
        QThread::msleep(300);
        raw.exec("commit");
    });
    while (!locked)
        QThread::msleep(5);
    release = true;
    // The write must wait out the lock rather than fail.
    EXPECT_NO_THROW(manager_.registerDevice(1, filled<32>(1), RegistrationTime{}, filled<64>(1)));
    holder.join();
    std::vector<RegisteredDevice> devices;
    manager_.registeredDevices(devices);
    // The holder's row 100 plus device 1.
    EXPECT_EQ(devices.size(), 2u);
}

// Each kind of database trouble is named with the database file and the database's own
// message, whatever the operation that met it.
TEST_F(SMDBManagerTest, DatabaseTroubleNamesTheFileAndTheCause)
{
    // Error texts show the path in brackets.
    const std::string file = "[" + path_.toStdString() + "]";
    // Settings of the agent's own connection that bring each condition about at once.
    auto onConnection = [&](const char *pragma) {
        QSqlQuery q(QSqlDatabase::database(manager_.connectionName(), false));
        ASSERT_TRUE(q.exec(QString::fromLatin1(pragma))) << q.lastError().text().toStdString();
    };
    auto registerOne = [&](std::uint32_t id) {
        return thrownText([&] { manager_.registerDevice(id, filled<32>(1), RegistrationTime{}, filled<64>(1)); });
    };

    {
        // Another program holds the write lock longer than the connection waits.
        onConnection("pragma busy_timeout=50");
        // With the busy timeout just cut to 50 ms and an exclusive lock held, the registration
        // fails as busy.
        RawDb holder(path_);
        holder.exec("begin exclusive");
        const std::string text = registerOne(1);
        EXPECT_NE(text.find(utf8("Регистрационная БД ") + file + utf8(" занята другой программой")), std::string::npos)
            << text;
        // The database's own message, containing "locked", stays in the text.
        EXPECT_NE(text.find("locked"), std::string::npos) << text;
        holder.exec("rollback");
    }
    {
        // query_only makes writes on this connection fail as read-only; it is switched back off
        // afterwards.
        onConnection("pragma query_only=1");
        const std::string text = registerOne(2);
        EXPECT_NE(text.find(utf8("Регистрационная БД ") + file + utf8(" доступна только для чтения")), std::string::npos)
            << text;
        EXPECT_NE(text.find("readonly"), std::string::npos) << text;
        onConnection("pragma query_only=0");
    }
    QTemporaryDir dir;
    const QString garbage = dir.filePath("sm.db");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x', with no database header.
        f.write(QByteArray(4096, 'x'));
    }
    SMDBManager other;
    // Opening this file gives the text for a file that is not the database.
    const std::string text = thrownText([&] { other.open(garbage); });
    EXPECT_NE(text.find(utf8("Файл [") + garbage.toStdString() + utf8("] не является регистрационной БД")),
              std::string::npos)
        << text;
}

// The cause by SQLite's result code, extended codes included (their low byte is the
// primary code); a code that is no number gives the general text.
TEST(DatabaseErrorText, CauseByResultCode)
{
    const struct {
        const char *code;
        const char *cause;
    } cases[] = {
        {"5", "Регистрационная БД [/d/sm.db] занята другой программой (msg)"},
        {"517", "Регистрационная БД [/d/sm.db] занята другой программой (msg)"}, // busy, snapshot
        {"6", "Регистрационная БД [/d/sm.db] занята другой программой (msg)"},
        {"8", "Регистрационная БД [/d/sm.db] доступна только для чтения (msg)"},
        {"11", "Файл [/d/sm.db] не является регистрационной БД или поврежден (msg)"},
        {"26", "Файл [/d/sm.db] не является регистрационной БД или поврежден (msg)"},
        {"13", "Недостаточно места на диске для регистрационной БД [/d/sm.db] (msg)"},
        {"14", "Не удается открыть файл регистрационной БД [/d/sm.db] (msg)"},
        {"266", "Ошибка чтения/записи файла регистрационной БД [/d/sm.db] (msg)"},
        {"23", "Нет доступа к регистрационной БД [/d/sm.db] (msg)"},
        {"1", "Ошибка регистрационной БД [/d/sm.db] (msg)"},
        {"", "Ошибка регистрационной БД [/d/sm.db] (msg)"},
    };
    // For each native code, databaseErrorText must give the cause with error.text() in
    // parentheses.
    for (const auto &c : cases) {
        const QSqlError error(QStringLiteral("driver"), QStringLiteral("msg"), QSqlError::StatementError,
                              QString::fromLatin1(c.code));
        // QSqlError::text() joins the database's and the driver's messages.
        const QString expected = QString::fromUtf8(c.cause).replace(QStringLiteral("(msg)"),
                                                                    QStringLiteral("(%1)").arg(error.text()));
        // 517 is 0x205 and 266 is 0x10A; their low bytes 5 and 10 select the busy and read/write
        // texts. Code 1 and the empty code give the general text.
        EXPECT_EQ(databaseErrorText(error, QStringLiteral("/d/sm.db")), expected) << c.code;
    }
}

} // namespace
