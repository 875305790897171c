// The five device operations of the core, run through the channel interface against an
// in-process device model: what each returns, what it leaves in the registration database
// and on the device, and how each failure is named.
#include "AuthServerManager.h"
#include "AuthServerTestKit.h"
#include "ModelChannel.h"
#include "OperationRun.h"
#include "Provisioning.h"
#include "SharedDatabase.h"

#include <gtest/gtest.h>

using namespace Vorlen::Core::AuthenticationServer;
using namespace VorlenTest;
using OperationTest::ChannelFaults;
using OperationTest::ModelChannel;
using Vorlen::Emulator::DeviceModel;
using Vorlen::Emulator::DeviceSetup;
using Vorlen::Emulator::ModelFault;

namespace {

const std::string kServerPin = "161803";
const std::string kPath = "model#device";

// manager_ is built in the constructor from db_'s path, which depends on env_ and db_ being
// declared, and so built, before it.
class OperationsTest : public ::testing::Test {
protected:
    OperationsTest()
        : db_(env_.file("sm.db"), 0x7E7E0001, kServerPin, "workstation")
        , manager_(db_.pathUtf8())
    {
    }

    // The caller's setup is copied and only the serial is overwritten, so tests can pass fields
    // such as maxTries.
    std::unique_ptr<DeviceModel> device(std::uint32_t serial, const DeviceSetup &base = {})
    {
        DeviceSetup setup = base;
        setup.serial = serial;
        auto model = std::make_unique<DeviceModel>(setup, Vorlen::Platform::defaultProvisioning());
        // The date is sent over a fault-free channel before any test channel with faults is made.
        ModelChannel(*model, kPath).sendDate();
        return model;
    }

    // With the default empty faults, the channel delivers every record and answer.
    Outcome<RegistrationOutput> registerDevice(DeviceModel &model, const Block16 &pin, ChannelFaults faults = {})
    {
        RegistrationParams p;
        p.deviceId = model.serial();
        p.devicePin = pin;
        p.serverPin = db_.serverPin();
        p.description = nameBlock("flash");
        p.time = RegistrationTime::now();
        ModelChannel channel(model, kPath, faults);
        return manager_.primaryRegistration(channel, p);
    }

    Outcome<NoOutput> access(DeviceModel &model, const Block16 &pin, ChannelFaults faults = {})
    {
        AccessParams p;
        p.deviceId = model.serial();
        p.pin = pin;
        ModelChannel channel(model, kPath, faults);
        return manager_.access(channel, p);
    }

    // x takes either the current PIN or the registration code. The lifecycle test unlocks with the
    // code and then changes the PIN using the one it got back.
    Outcome<PinBlock> changePin(DeviceModel &model, const Block16 &x, const Block16 &newPin, ChannelFaults faults = {})
    {
        PinChangeParams p;
        p.deviceId = model.serial();
        p.x = x;
        p.newPin = newPin;
        p.serverPin = db_.serverPin();
        p.time = RegistrationTime::now();
        ModelChannel channel(model, kPath, faults);
        return manager_.changePin(channel, p);
    }

    // The database is a parameter, so re-registration on the second computer can use that
    // database's server PIN.
    CodeParams codeParams(const DeviceModel &model, const Block16 &code, const ServerDatabase &db)
    {
        CodeParams p;
        p.deviceId = model.serial();
        p.serverPin = db.serverPin();
        p.registrationCode = code;
        p.time = RegistrationTime::now();
        return p;
    }

    Outcome<NoOutput> reset(DeviceModel &model, const Block16 &code, ChannelFaults faults = {})
    {
        ModelChannel channel(model, kPath, faults);
        return manager_.resetRegistration(channel, codeParams(model, code, db_));
    }

    TestEnvironment env_;
    ServerDatabase db_;
    AuthServerManager manager_;
};

// A device's whole life on this computer: registration with a generated PIN, access, wrong
// PINs until it blocks, unlock with the code, PIN change, re-registration on a second
// computer, cancellation here.
TEST_F(OperationsTest, DeviceLifecycleThroughTheFiveOperations)
{
    // maxTries = 3 means exactly the three wrong PINs below block the device.
    auto model = device(21, DeviceSetup{.maxTries = 3});
    const auto registration = registerDevice(*model, filledBlock(0xFF));
    ASSERT_TRUE(registration.ok()) << int(registration.failure.code);
    const Block16 pin = registration.output.devicePin;
    const Block16 code = registration.output.registrationCode;
    EXPECT_EQ(blockText(pin).size(), 6u);
    EXPECT_TRUE(isDigits(blockText(code)));
    // The registration code is sixteen digits, compared here through its text.
    EXPECT_EQ(blockText(code).size(), 16u);
    EXPECT_TRUE(db_.hasDevice(21));
    EXPECT_EQ(model->registrationCode(), code);

    ASSERT_TRUE(access(*model, pin).ok());
    // accessCount is the model's own counter, so it proves the access reached the device.
    EXPECT_EQ(model->accessCount(), 1);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(access(*model, pinBlock("000000")).failure.code, ErrorCode::AccessRefused);
    EXPECT_TRUE(model->isBlocked());
    EXPECT_EQ(access(*model, pin).failure.code, ErrorCode::AuthenticationFailed); // refused even with the PIN

    // An unlock is a PIN change keyed by the registration code. It clears the block, and its
    // output is the newly generated PIN.
    const auto unlocked = changePin(*model, code, filledBlock(0xFF));
    ASSERT_TRUE(unlocked.ok()) << int(unlocked.failure.code);
    EXPECT_FALSE(model->isBlocked());
    // The PIN returned by the unlock now serves as x, and the output echoes the chosen "4242".
    const auto changed = changePin(*model, unlocked.output, pinBlock("4242"));
    ASSERT_TRUE(changed.ok());
    EXPECT_EQ(blockText(changed.output), "4242");
    EXPECT_TRUE(access(*model, pinBlock("4242")).ok());

    // The second database has the next id and its own file, acting as another computer.
    ServerDatabase second(env_.file("second.db"), 0x7E7E0002, kServerPin, "second");
    AuthServerManager secondManager(second.pathUtf8());
    {
        ModelChannel channel(*model, kPath);
        ASSERT_TRUE(secondManager.reregistration(channel, codeParams(*model, code, second)).ok());
    }
    EXPECT_TRUE(second.hasDevice(21));
    // After re-registration the device lists both servers.
    EXPECT_EQ(model->authServers().size(), 2u);

    // Cancelling here removes this row and this server's entry, leaving only the second computer's
    // entry on the device.
    ASSERT_TRUE(reset(*model, code).ok());
    EXPECT_FALSE(db_.hasDevice(21));
    EXPECT_EQ(model->authServers().size(), 1u);
    // No database use is left open after every operation has returned.
    EXPECT_EQ(SharedDatabase::instance().useCount(), 0);
}

// Each failure has its own code, leaves no row behind and does not change the device.
TEST_F(OperationsTest, FailuresAreNamedAndLeaveNoRow)
{
    struct Case {
        const char *name;
        ChannelFaults faults;
        ModelFault modelFault;
        std::vector<ErrorCode> codes; // acceptable codes
    };
    // A bad MAC may be reported as either NotRegistered or MessageId. The transfer faults each
    // have exactly one code.
    const Case cases[] = {
        {"silent device", {.silent = true}, ModelFault::None, {ErrorCode::DeviceReceive}},
        {"pulled out before the first record", {.unplugAfterRecords = 0}, ModelFault::None, {ErrorCode::DeviceSend}},
        {"pulled out after the first record", {.unplugAfterRecords = 1}, ModelFault::None, {ErrorCode::DeviceSend}},
        {"answers with a bad MAC", {}, ModelFault::BadMac, {ErrorCode::NotRegistered, ErrorCode::MessageId}},
    };
    // Serials run from 301 upward, one per case, so each case checks a row that was never written
    // before.
    std::uint32_t serial = 300;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = device(++serial);
        model->setFault(c.modelFault);
        const auto outcome = registerDevice(*model, pinBlock("1234"), c.faults);
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), outcome.failure.code), c.codes.end())
            << "code " << int(outcome.failure.code);
        // A failed registration returns an empty registration code.
        EXPECT_EQ(outcome.output.registrationCode, PinBlock());
        EXPECT_FALSE(db_.hasDevice(serial));
        // Only the transfer cases go on to check that the failure detail names the path and that
        // the model was left unregistered.
        if (c.faults.silent || c.faults.unplugAfterRecords >= 0) {
            EXPECT_EQ(outcome.failure.detail, kPath); // the transfer errors name the device
            EXPECT_EQ(model->state(), DeviceModel::StateNotRegistered);
        }
    }
}

TEST_F(OperationsTest, WrongSecretsAreRefusedByTheirStep)
{
    // maxTries = 5 gives this device more than the default allowance, for the wrong secrets tried
    // below.
    auto model = device(41, DeviceSetup{.maxTries = 5});
    const auto registration = registerDevice(*model, pinBlock("2718"));
    ASSERT_TRUE(registration.ok());
    const Block16 wrongCode = pinBlock("1234567890123456");

    // A wrong registration code is refused by the device and leaves this computer's row in place.
    EXPECT_EQ(reset(*model, wrongCode).failure.code, ErrorCode::ResetRefused);
    EXPECT_TRUE(db_.hasDevice(41));
    // A wrong current PIN passed as x fails under the same code as a wrong registration code.
    EXPECT_EQ(changePin(*model, pinBlock("9999"), pinBlock("1111")).failure.code, ErrorCode::ResetRefused);
    EXPECT_EQ(changePin(*model, wrongCode, filledBlock(0xFF)).failure.code, ErrorCode::ResetRefused);
    EXPECT_TRUE(access(*model, pinBlock("2718")).ok()); // nothing changed on the device

    // A second primary registration is refused by the device; the first one stays.
    EXPECT_EQ(registerDevice(*model, pinBlock("1")).failure.code, ErrorCode::NotRegistered);
    // The device still holds the first registration's code after the refused second registration.
    EXPECT_EQ(model->registrationCode(), registration.output.registrationCode);
}

TEST_F(OperationsTest, UnknownDeviceIsRefusedAndAMissingServerRowIsADatabaseError)
{
    // A device this computer never registered: the runs go ahead without a stored key and
    // the device refuses them.
    auto model = device(51);
    // Both runs go ahead without a stored key, so the refusal comes from the device, not the
    // database.
    EXPECT_EQ(reset(*model, pinBlock("1234567890123456")).failure.code, ErrorCode::ResetRefused);
    EXPECT_EQ(access(*model, pinBlock("1")).failure.code, ErrorCode::AccessRefused);

    // This database file was never set up with a server, so a registration has no server row to
    // use.
    AuthServerManager empty(env_.file("empty.db").toStdString());
    // Only deviceId is set, since the run stops at the missing server row before the other fields
    // matter.
    RegistrationParams p;
    p.deviceId = 51;
    ModelChannel channel(*model, kPath);
    const auto outcome = empty.primaryRegistration(channel, p);
    // The failure is a Database error, and its detail is the fixed message checked on the next
    // line.
    EXPECT_EQ(outcome.failure.code, ErrorCode::Database);
    EXPECT_EQ(outcome.failure.detail, "Сервер Аутентификации не зарегистрирован");
    EXPECT_EQ(SharedDatabase::instance().useCount(), 0);
}

TEST_F(OperationsTest, OpeningNamesAnAbsentDeviceOrAMissingPath)
{
    auto model = device(61);
    // modelOpener turns a path into a channel on this model. In the checks below it reports
    // "absent" as an open failure and "busy" as a busy device.
    const auto opener = OperationTest::modelOpener(*model);
    const auto run = [&](const std::string &path) {
        return runOnDevice<NoOutput>(opener, path, [&](DeviceChannel &channel) {
            AccessParams p;
            p.deviceId = 61;
            return manager_.access(channel, p);
        });
    };
    // An empty path means no device was chosen, which is a different code from a path that cannot
    // be opened.
    EXPECT_EQ(run("").failure.code, ErrorCode::NoDevice);
    const auto absent = run("absent");
    // Open failures carry the requested path as their detail.
    EXPECT_EQ(absent.failure.code, ErrorCode::DeviceOpen);
    EXPECT_EQ(absent.failure.detail, "absent");
    const auto busy = run("busy");
    EXPECT_EQ(busy.failure.code, ErrorCode::DeviceBusy);
    EXPECT_EQ(busy.failure.detail, "busy");
}

} // namespace

// A device that does not answer its first exchange ends the access run at once: one
// deadline waited, not one for each of the information, date and first protocol exchange.
TEST_F(OperationsTest, SilentDeviceEndsAccessAfterOneDeadline)
{
    auto model = device(71);
    ASSERT_TRUE(registerDevice(*model, pinBlock("2718")).ok());
    AccessParams p;
    p.deviceId = model->serial();
    p.pin = pinBlock("2718");
    // A silent channel never answers, so the run stops at the first exchange.
    ModelChannel channel(*model, kPath, {.silent = true});
    const auto outcome = manager_.access(channel, p);
    EXPECT_EQ(outcome.failure.code, ErrorCode::DeviceReceive);
    EXPECT_EQ(outcome.failure.detail, kPath);
    // deadlinesWaited counts the timeouts spent on this channel, and only one is allowed.
    EXPECT_EQ(channel.deadlinesWaited(), 1);
    // The model's access counter stays at 0, so no access reached the device.
    EXPECT_EQ(model->accessCount(), 0);
}
