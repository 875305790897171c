// The four protocol runs of AuthServerManager against emulated devices, the protocol
// instance's access steps, the shared database's use count, and what the runs leave in
// the registration database (rows and generator state), also when they fail.
#include "AuthServerManager.h"
#include "SimDevices.h"
#include "AuthenticationProtocolInstance.h"
#include "CryptoProtocol.h"
#include "OperationRun.h"
#include "SharedDatabase.h"
#include "VorlenDeviceChannel.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace Vorlen::Core::AuthenticationServer;
using namespace VorlenTest;

namespace {

// The runs as the tests drive them: the device path beside the parameters, the outputs
// written back, and a failure thrown with its code and detail.
struct RunError {
    // The failure code as an int; thrownError uses -1 for a run that threw nothing, so no real
    // code may be -1 here.
    int code = 0;
    std::string text;
};

// The device PIN is inherited from RegistrationParams; registerOn overwrites it and
// registrationCode from the run's output, and on failure leaves both as they were, so a zero code
// shows nothing came back.
struct RegistrationRun : RegistrationParams {
    std::string devicePath;
    PinBlock registrationCode; // out
};
// Serves both reset and re-registration, whose parameters are the same CodeParams.
struct CodeRun : CodeParams {
    std::string devicePath;
};
struct PinChangeRun : PinChangeParams {
    std::string devicePath;
};

// Opens the channel at path through runOnDevice, runs the given operation on it, and returns its
// output, or turns the failure into a RunError with the failure's code and detail text.
template <typename Output, typename Run>
Output runOrThrow(const std::string &path, Run run)
{
    // A short report deadline: the silent device of the fault cases costs one second per run.
    auto outcome = runOnDevice<Output>(VorlenDeviceChannel::opener(1000), path, run);
    // Output is only read on success, so the caller's out fields stay untouched after any failure.
    if (!outcome.ok())
        throw RunError{static_cast<int>(outcome.failure.code), outcome.failure.detail};
    return outcome.output;
}

// The PIN written back is the one the run reports: the given PIN, or six generated digits when a
// 0xFF-filled block was sent, as the first test checks.
void registerOn(AuthServerManager &manager, RegistrationRun &p)
{
    const RegistrationOutput out = runOrThrow<RegistrationOutput>(
        p.devicePath, [&](DeviceChannel &c) { return manager.primaryRegistration(c, p); });
    p.devicePin = out.devicePin;
    p.registrationCode = out.registrationCode;
}
void reregisterOn(AuthServerManager &manager, CodeRun &p)
{
    runOrThrow<NoOutput>(p.devicePath, [&](DeviceChannel &c) { return manager.reregistration(c, p); });
}
void resetOn(AuthServerManager &manager, CodeRun &p)
{
    runOrThrow<NoOutput>(p.devicePath, [&](DeviceChannel &c) { return manager.resetRegistration(c, p); });
}
void changePinOn(AuthServerManager &manager, PinChangeRun &p)
{
    // newPin is replaced by the PIN the run ends with, so a 0xFF-filled request comes back as
    // generated digits.
    p.newPin = runOrThrow<PinBlock>(p.devicePath, [&](DeviceChannel &c) { return manager.changePin(c, p); });
}

// Both the main and the second database are created with this PIN, so re-registration on the
// second computer can pass the server check.
const std::string kServerPin = "271828";

// Each test gets a fresh environment and a registration database created with its server row; the
// manager only gets the file path, so tests read what the runs wrote through db_.
class AuthServerManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_ = std::make_unique<ServerDatabase>(env_.file("sm.db"), 0x5A5A0001, kServerPin, "workstation-1");
        manager_ = std::make_unique<AuthServerManager>(db_->pathUtf8());
    }

    // Builds a primary-registration request for the simulator's path; serverPin comes from the
    // database, so the server check passes unless a case overrides the field.
    RegistrationRun registration(const SimProcess &sim, std::uint32_t serial, const Block16 &pin,
                                     const std::string &name = "device")
    {
        RegistrationRun p;
        p.devicePath = sim.path();
        p.deviceId = serial;
        p.devicePin = pin;
        p.serverPin = db_->serverPin();
        p.description = nameBlock(name);
        p.time = RegistrationTime::now();
        return p;
    }

    // The code passed in is the registration code returned by an earlier registerOn.
    CodeRun reset(const SimProcess &sim, std::uint32_t serial, const Block16 &code)
    {
        CodeRun p;
        p.devicePath = sim.path();
        p.deviceId = serial;
        p.serverPin = db_->serverPin();
        p.registrationCode = code;
        p.time = RegistrationTime::now();
        return p;
    }

    // x is the secret the device checks: the current PIN for a plain change, or the registration
    // code to unlock, where a 0xFF-filled newPin asks for a generated PIN.
    PinChangeRun pinChange(const SimProcess &sim, std::uint32_t serial, const Block16 &x, const Block16 &newPin)
    {
        PinChangeRun p;
        p.devicePath = sim.path();
        p.deviceId = serial;
        p.serverPin = db_->serverPin();
        p.x = x;
        p.newPin = newPin;
        p.time = RegistrationTime::now();
        return p;
    }

    // Runs op and returns the Error it throws (code -1 when it throws none).
    template <typename Op>
    static RunError thrownError(Op op)
    {
        // Only RunError is caught; any other exception escapes and fails the test.
        try {
            op();
        } catch (const RunError &e) {
            return e;
        }
        return RunError{-1, "no error"};
    }

    // Declared first, so destroyed last, after the manager and database that use its files.
    TestEnvironment env_;
    std::unique_ptr<ServerDatabase> db_;
    std::unique_ptr<AuthServerManager> manager_;
};

TEST_F(AuthServerManagerTest, PrimaryRegistrationWritesTheRowAndReturnsPinAndCode)
{
    // expectedPin selects the check: empty means generated digits, 16 characters means the raw
    // block must come back unchanged, anything else is the expected text.
    struct Case {
        const char *name;
        Block16 pin;
        std::string expectedPin; // "" = six generated digits
    };
    const Case cases[] = {
        {"given PIN", pinBlock("9876"), "9876"},
        {"generated PIN", filledBlock(0xFF), ""},
        {"no PIN", filledBlock(0x00), std::string(16, '\0')},
    };
    // Each case takes the next serial and its own device, so rows from earlier cases never
    // collide.
    std::uint32_t serial = 101;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = startDevice(env_, serial);
        const auto stateBefore = db_->rndState();
        RegistrationRun p = registration(*sim, serial, c.pin, std::string("name ") + c.name);
        ASSERT_NO_THROW(registerOn(*manager_, p));

        const std::string code = blockText(p.registrationCode);
        EXPECT_EQ(code.size(), 16u);
        EXPECT_TRUE(isDigits(code)) << code;
        // Traced: "generated PIN" has an empty expectation, so six digits with bytes 6..15 still
        // 0xFF; "no PIN" has 16 NULs, so the all-zero block must return as is; "given PIN" must
        // read "9876".
        if (c.expectedPin.empty()) {
            EXPECT_EQ(blockText(p.devicePin).size(), 6u);
            EXPECT_TRUE(isDigits(blockText(p.devicePin)));
            for (int i = 6; i < 16; ++i)
                EXPECT_EQ(p.devicePin[i], 0xFF);
        } else if (c.expectedPin.size() == 16) {
            EXPECT_EQ(p.devicePin, c.pin);
        } else {
            EXPECT_EQ(blockText(p.devicePin), c.expectedPin);
        }
        EXPECT_TRUE(manager_->isDeviceRegistered(serial));
        EXPECT_EQ(db_->deviceDescription(serial), nameBlock(std::string("name ") + c.name));
        // Every successful registration has drawn from the generator and stored the advanced state
        // in the database.
        EXPECT_NE(db_->rndState(), stateBefore);
        ++serial;
    }
    // After the runs end, no instance holds the shared database and it is closed again.
    EXPECT_EQ(SharedDatabase::instance().useCount(), 0);
    EXPECT_FALSE(SharedDatabase::instance().isOpen());
}

// Register, change the PIN with the current one, unlock with the code (new PIN generated),
// then cancel the registration: the device row goes only at the end.
TEST_F(AuthServerManagerTest, PinChangeUnlockAndResetOnARegisteredDevice)
{
    // Steps run in order on one device: each later step needs the secrets the earlier one set.
    const std::uint32_t serial = 201;
    auto sim = startDevice(env_, serial);
    RegistrationRun reg = registration(*sim, serial, pinBlock("1111"));
    ASSERT_NO_THROW(registerOn(*manager_, reg));

    PinChangeRun change = pinChange(*sim, serial, pinBlock("1111"), pinBlock("2222"));
    ASSERT_NO_THROW(changePinOn(*manager_, change));
    EXPECT_EQ(blockText(change.newPin), "2222");

    // Unlocking with the registration code instead of the current PIN, with a 0xFF-filled new PIN
    // so one is generated.
    PinChangeRun unlock = pinChange(*sim, serial, reg.registrationCode, filledBlock(0xFF));
    ASSERT_NO_THROW(changePinOn(*manager_, unlock));
    EXPECT_EQ(blockText(unlock.newPin).size(), 6u);
    EXPECT_TRUE(isDigits(blockText(unlock.newPin)));
    EXPECT_TRUE(manager_->isDeviceRegistered(serial));

    // Cancelling also uses the registration code; only this step removes the row.
    CodeRun cancel = reset(*sim, serial, reg.registrationCode);
    ASSERT_NO_THROW(resetOn(*manager_, cancel));
    EXPECT_FALSE(manager_->isDeviceRegistered(serial));
}

TEST_F(AuthServerManagerTest, ReregistrationOnASecondComputer)
{
    const std::uint32_t serial = 301;
    // The simulator gets a name argument, which the re-registration row is later compared with.
    auto sim = startDevice(env_, serial, {"--name", "flash"});
    RegistrationRun reg = registration(*sim, serial, pinBlock("4321"), "flash");
    ASSERT_NO_THROW(registerOn(*manager_, reg));

    // A second database with its own id and workstation but the same server PIN, standing for
    // another computer.
    ServerDatabase second(env_.file("second.db"), 0x5A5A0002, kServerPin, "workstation-2");
    AuthServerManager secondManager(second.pathUtf8());
    CodeRun rr;
    rr.devicePath = sim->path();
    rr.deviceId = serial;
    rr.serverPin = second.serverPin();
    rr.registrationCode = reg.registrationCode;
    rr.time = RegistrationTime::now();
    // Re-registration needs only the code from the first registration, not the device PIN.
    ASSERT_NO_THROW(reregisterOn(secondManager, rr));
    EXPECT_TRUE(second.hasDevice(serial));
    // The row holds the description the device sent.
    EXPECT_EQ(second.deviceDescription(serial), nameBlock("flash"));

    // The first computer's registration still works: its PIN change succeeds.
    PinChangeRun change = pinChange(*sim, serial, pinBlock("4321"), pinBlock("5555"));
    EXPECT_NO_THROW(changePinOn(*manager_, change));
}

// The device is registered once, then every case tries a wrong secret against it and must fail
// with its expected code.
TEST_F(AuthServerManagerTest, WrongSecretsFailWithTheirCodesAndChangeNoRow)
{
    const std::uint32_t serial = 401;
    auto sim = startDevice(env_, serial);
    RegistrationRun reg = registration(*sim, serial, pinBlock("1357"));
    ASSERT_NO_THROW(registerOn(*manager_, reg));

    ServerDatabase second(env_.file("second.db"), 0x5A5A0002, kServerPin, "workstation-2");
    AuthServerManager secondManager(second.pathUtf8());

    struct Case {
        const char *name;
        std::function<void()> run;
        int code;
        bool draws; // the run gets past its request check and draws a nonce
    };
    // Only the first two cases get far enough to draw a nonce; the last three fail before any draw
    // and must leave the generator state as it was.
    const Case cases[] = {
        {"reset with a wrong code", [&] {
             CodeRun p = reset(*sim, serial, pinBlock("0000000000000000"));
             resetOn(*manager_, p);
         }, 13, true},
        {"PIN change with a wrong current PIN", [&] {
             PinChangeRun p = pinChange(*sim, serial, pinBlock("9999"), pinBlock("2468"));
             changePinOn(*manager_, p);
         }, 13, true},
        {"re-registration with a wrong code", [&] {
             CodeRun p;
             p.devicePath = sim->path();
             p.deviceId = serial;
             p.serverPin = second.serverPin();
             p.registrationCode = pinBlock("1234567890123456");
             p.time = RegistrationTime::now();
             reregisterOn(secondManager, p);
         }, 10, false},
        {"registration with another server PIN", [&] {
             // A second, fresh device on serial 402, which must never end up registered.
             auto fresh = startDevice(env_, 402);
             RegistrationRun p = registration(*fresh, 402, pinBlock("1"));
             p.serverPin = pinBlock("000000");
             registerOn(*manager_, p);
         }, 9, false},
        {"reset with another server PIN", [&] {
             CodeRun p = reset(*sim, serial, reg.registrationCode);
             p.serverPin = pinBlock("000000");
             resetOn(*manager_, p);
         }, 13, false},
    };
    // After each case the first computer still has serial 401, 402 is absent, and the second
    // database has no row for 401.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto stateBefore = db_->rndState();
        EXPECT_EQ(thrownError(c.run).code, c.code);
        EXPECT_TRUE(manager_->isDeviceRegistered(serial));
        EXPECT_FALSE(manager_->isDeviceRegistered(402));
        EXPECT_FALSE(second.hasDevice(serial));
        // A run that drew from the generator has stored the advanced state all the same.
        if (c.draws)
            EXPECT_NE(db_->rndState(), stateBefore);
        else
            EXPECT_EQ(db_->rndState(), stateBefore);
    }
    // The device still accepts the right code.
    CodeRun p = reset(*sim, serial, reg.registrationCode);
    // Proves the failed attempts did not change the device's state for the real code.
    EXPECT_NO_THROW(resetOn(*manager_, p));
    EXPECT_FALSE(manager_->isDeviceRegistered(serial));
}

// Each fault setting of the simulator must fail the registration with one of the codes listed and
// leave no row or output.
TEST_F(AuthServerManagerTest, DeviceFaultsFailTheRunWithoutRows)
{
    struct Case {
        const char *fault;
        std::vector<int> codes; // acceptable Error codes
    };
    // Each device is handed the date first, as at its arrival, so the fault is what fails
    // the run (a device without the date fails the registration on its own). A silent or
    // hanging-up device cannot take the date.
    const Case cases[] = {
        {"wrong-id", {5}},
        {"silent", {3}},
        {"hangup", {2, 3}},
        {"wrong-length", {4}},
        {"short-length", {4}},
        {"bad-mac", {9}},
    };
    std::uint32_t serial = 501;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        // Sending the date would itself fail or hang on these two, so they are started without it.
        const bool takesTheDate = std::string(c.fault) != "silent" && std::string(c.fault) != "hangup";
        auto sim = startDevice(env_, serial, {"--fault", c.fault}, takesTheDate);
        RegistrationRun p = registration(*sim, serial, pinBlock("1"));
        const RunError e = thrownError([&] { registerOn(*manager_, p); });
        // Passes when the thrown code is any of the case's acceptable codes; hangup may show
        // either of two.
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), e.code), c.codes.end()) << "code " << e.code;
        // Failures with these two codes carry the device path as their detail text.
        if (e.code == 2 || e.code == 3) {
            EXPECT_EQ(e.text, sim->path());
        }
        // Serials move on per case, so a leftover row from any fault would show in this count.
        EXPECT_EQ(db_->deviceCount(), 0);
        EXPECT_EQ(p.registrationCode, Block16{}); // no output after a failure
        ++serial;
    }
}

// The path names no started simulator, so opening the channel fails before any database use.
TEST_F(AuthServerManagerTest, AbsentDeviceFailsToOpen)
{
    RegistrationRun p;
    p.devicePath = "sim#vorlen-0000000777-{63057930-7c45-4799-ad0f-3a47a49d4e90}";
    p.deviceId = 777;
    p.serverPin = db_->serverPin();
    const RunError e = thrownError([&] { registerOn(*manager_, p); });
    // The open failure carries the path it tried as its detail.
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.text, p.devicePath);
    // A failed open must not leave the shared database acquired.
    EXPECT_EQ(SharedDatabase::instance().useCount(), 0);
}

// The manager is pointed at a file no ServerDatabase created, so it has no server row to read.
TEST_F(AuthServerManagerTest, DatabaseWithoutServerRowFailsWithItsText)
{
    AuthServerManager empty(env_.file("empty.db").toStdString());
    auto sim = startDevice(env_, 601);
    RegistrationRun p = registration(*sim, 601, pinBlock("1"));
    try {
        registerOn(empty, p);
        FAIL() << "no error";
    } catch (const RunError &e) {
        // The run fails with the database code and the exact message text the manager reports.
        EXPECT_EQ(e.code, static_cast<int>(ErrorCode::Database));
        EXPECT_EQ(e.text, "Сервер Аутентификации не зарегистрирован");
    }
    // The failed run must still release the shared database.
    EXPECT_EQ(SharedDatabase::instance().useCount(), 0);
}

// Two registrations at once on two devices, both starting from the same stored generator
// state: they must still draw different nonces and codes.
TEST_F(AuthServerManagerTest, ConcurrentRegistrationsDrawDifferentCodes)
{
    auto a = startDevice(env_, 701);
    auto b = startDevice(env_, 702);
    RegistrationRun pa = registration(*a, 701, filledBlock(0xFF));
    RegistrationRun pb = registration(*b, 702, filledBlock(0xFF));
    // openCount is cumulative across tests, so the check compares against the value before the
    // runs.
    const int opensBefore = SharedDatabase::instance().openCount();
    std::string errorA, errorB;
    auto run = [this](RegistrationRun &p, std::string &error) {
        try {
            registerOn(*manager_, p);
        } catch (const RunError &e) {
            error = "Error " + std::to_string(e.code);
        } catch (const std::exception &e) {
            error = e.what();
        }
    };
    // Both threads share one manager and one database file; errors are collected as text so the
    // asserts run on the main thread.
    std::thread ta(run, std::ref(pa), std::ref(errorA));
    std::thread tb(run, std::ref(pb), std::ref(errorB));
    ta.join();
    tb.join();
    ASSERT_EQ(errorA, "");
    ASSERT_EQ(errorB, "");
    // Distinct codes show the two runs did not draw from one unchanged generator state.
    EXPECT_NE(pa.registrationCode, pb.registrationCode);
    EXPECT_TRUE(db_->hasDevice(701));
    EXPECT_TRUE(db_->hasDevice(702));
    EXPECT_EQ(SharedDatabase::instance().useCount(), 0);
    EXPECT_FALSE(SharedDatabase::instance().isOpen());
    // At least one open: the two runs may or may not overlap, so each may share an open or open
    // the file anew.
    EXPECT_GE(SharedDatabase::instance().openCount(), opensBefore + 1);
}

// Opens are counted per stretch of use: nested instances share one open, and the file closes when
// the last releases it.
TEST_F(AuthServerManagerTest, SharedDatabaseOpensOnceForInstancesAliveTogether)
{
    const int opensBefore = SharedDatabase::instance().openCount();
    {
        AuthenticationProtocolInstance first;
        first.Initialize(db_->pathUtf8(), RegistrationTime::now());
        {
            AuthenticationProtocolInstance second;
            second.Initialize(db_->pathUtf8(), RegistrationTime::now());
            // Two users, but only one open since the outer instance already had it.
            EXPECT_EQ(SharedDatabase::instance().useCount(), 2);
            EXPECT_EQ(SharedDatabase::instance().openCount(), opensBefore + 1);
        }
        // The inner instance's release keeps the file open while the outer one still uses it.
        EXPECT_TRUE(SharedDatabase::instance().isOpen());
        EXPECT_EQ(SharedDatabase::instance().useCount(), 1);
    }
    EXPECT_FALSE(SharedDatabase::instance().isOpen());
    EXPECT_EQ(SharedDatabase::instance().useCount(), 0);
}

// Two runs alive at once, both initialised from the same stored state, draw different
// server nonces: each draw takes the stored state and stores the advanced one.
TEST_F(AuthServerManagerTest, RunsAliveTogetherDrawDifferentNonces)
{
    // Builds one registration request by hand and feeds its first step to two instances directly,
    // without a device.
    const Block16 pin = pinBlock("1");
    const Block64 name = nameBlock("x");
    const Block16 serverPin = db_->serverPin();
    std::size_t size = 0;
    // The first call with a null buffer only reports the size needed; the second fills the buffer.
    buildRegistrationRequest(7, name.data(), serverPin.data(), pin.data(), nullptr, size);
    std::vector<std::uint8_t> request(size);
    ASSERT_EQ(buildRegistrationRequest(7, name.data(), serverPin.data(), pin.data(), request.data(), size), 0);

    AuthenticationProtocolInstance first, second;
    first.Initialize(db_->pathUtf8(), RegistrationTime::now());
    second.Initialize(db_->pathUtf8(), RegistrationTime::now());
    // Read after both Initialize calls, so both instances started from this state.
    const auto initial = db_->rndState();
    SecretBytes out1, out2;
    ASSERT_EQ(first.runStep(registrationStep1, request.data(), request.size(), out1), 0);
    const auto afterFirst = db_->rndState();
    ASSERT_EQ(second.runStep(registrationStep1, request.data(), request.size(), out2), 0);
    // The step's output must have the server-nonce size.
    ASSERT_EQ(out1.size(), std::size_t(SizeServerNonce));
    ASSERT_EQ(out2.size(), std::size_t(SizeServerNonce));
    // Bytes 8..15: the server nonce.
    EXPECT_NE(std::vector<std::uint8_t>(out1.begin() + 8, out1.begin() + 16),
              std::vector<std::uint8_t>(out2.begin() + 8, out2.begin() + 16));
    // Each draw stored its advanced state, so the second draw starts from the first's result.
    EXPECT_NE(afterFirst, initial);
    EXPECT_NE(db_->rndState(), afterFirst);
}

// A failing operation releases the shared database's lock: the next one runs (and fails
// the same way) instead of waiting forever.
TEST_F(AuthServerManagerTest, SharedDatabaseLockSurvivesFailures)
{
    // A file of 4096 'g' bytes, which no database operation can read.
    const QString garbage = env_.file("garbage.db");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'g'));
    }
    SharedDatabase &shared = SharedDatabase::instance();
    // Acquired directly, so every call below works on this unreadable file.
    shared.acquire(garbage.toStdString());
    std::array<std::uint8_t, 32> key{};
    // Two rounds: if a throw in the first round kept the lock, the second round's calls would wait
    // instead of throwing.
    for (int i = 0; i < 2; ++i) {
        EXPECT_THROW(shared.readDeviceKey(1, key), OperationError);
        EXPECT_THROW(shared.deleteDevice(1), OperationError);
        EXPECT_THROW(shared.drawFromGenerator(key, [] {}), OperationError);
    }
    // Balances the acquire above; the use count must then drop back to zero.
    shared.release();
    EXPECT_EQ(shared.useCount(), 0);
}

// Records fed straight to processStep must be refused with the exact message expected for each.
TEST_F(AuthServerManagerTest, AccessStepsRefuseForeignRecords)
{
    AuthenticationProtocolInstance instance;
    instance.Initialize(db_->pathUtf8(), RegistrationTime::now());
    struct Case {
        std::vector<std::uint8_t> record;
        const char *text;
    };
    const Case cases[] = {
        {{8, 40, 0, 0x04, 0x00, 0x30, 0xff}, "Некорректный идентификатор сообщения."},
        {{7, 4, 0, 0x01, 0x00, 0x30, 0xff}, "Некорректный формат данных."},
        {{}, "Некорректный формат данных."},
    };
    for (const Case &c : cases) {
        std::vector<std::uint8_t> record = c.record;
        // Non-empty records are padded with zeros to 43 bytes, and an empty one stays empty; a
        // 7-byte record gets 36 zeros.
        record.resize(std::max<std::size_t>(record.size(), record.empty() ? 0 : 43), 0);
        try {
            // Any record accepted without an error counts as a failure for that case.
            instance.processStep(record);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const OperationError &e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

} // namespace
