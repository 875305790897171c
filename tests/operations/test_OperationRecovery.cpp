// Every registration-side operation stopped at every record of its run, as a crash, a
// pulled-out device or a lost answer would stop it; then a fresh manager on the same
// database settles what is left with pendingAction(), and the device and the database must
// agree again with nothing the user was not given needed to go on.
#include "AuthServerManager.h"
#include "AuthServerTestKit.h"
#include "ModelChannel.h"
#include "PendingRecovery.h"
#include "Provisioning.h"
#include "SharedDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Vorlen::Core::AuthenticationServer;
using namespace VorlenTest;
using OperationTest::ChannelFaults;
using OperationTest::ModelChannel;
using OperationTest::ProgramCrash;
using Vorlen::Emulator::DeviceModel;
using Vorlen::Emulator::DeviceSetup;

namespace {

// Both fixture databases are created with this same server PIN, so db_ and second_ differ only in
// file, id and name.
const std::string kServerPin = "161803";
// Every ModelChannel in this file is opened on this one path, so each run reaches the same model
// through a new channel with its own faults.
const std::string kPath = "model#device";
// This is db_'s id. expectUsable looks for exactly this id among the device's auth servers, and
// second_ is created and settled under kServerId + 1.
constexpr std::uint32_t kServerId = 0x7E7E0001;

// Each value selects one branch of run(). The main test loops over all five, and registers the
// device cleanly first for every one except Registration.
enum class Operation { Registration, Reregistration, Reset, PinChange, Rollback };

// A primary registration of device `id` with a generated PIN.
RegistrationParams registrationParams(std::uint32_t id, const ServerDatabase &db, const std::string &name)
{
    RegistrationParams p;
    p.deviceId = id;
    // An all-0xFF device PIN is how these tests ask for a generated PIN. In the lifecycle test,
    // such a registration returns a six-character devicePin.
    p.devicePin = filledBlock(0xFF);
    p.serverPin = db.serverPin();
    p.description = nameBlock(name);
    // The time is taken at each call, so every run carries its own registration time.
    p.time = RegistrationTime::now();
    return p;
}

// This only feeds SCOPED_TRACE, so a failing expectation names the operation. The final return
// covers a value outside the enum.
const char *name(Operation op)
{
    switch (op) {
    case Operation::Registration: return "registration";
    case Operation::Reregistration: return "re-registration";
    // The Reset run calls resetRegistration, which removes this server's registration, so the
    // trace calls it cancellation.
    case Operation::Reset: return "cancellation";
    case Operation::PinChange: return "PIN change";
    case Operation::Rollback: return "rollback of a registration";
    }
    return "?";
}

// How a run is stopped: the records are 1-based; every run sends two records, the second
// being the one on which the device commits.
struct Stop {
    const char *name;
    ChannelFaults faults;
};

// There are six stops for each operation, so with five operations the main test runs thirty cases.
// Record 2 splits them: a stop before it leaves the device uncommitted, while losing its answer
// leaves the device committed and the manager seeing a failure.
const Stop kStops[] = {
    {"crash before record 1", {.crashBeforeRecord = 1}},
    {"crash before record 2 (the commit message)", {.crashBeforeRecord = 2}},
    {"pulled out before record 2", {.unplugAfterRecords = 1}},
    {"answer to record 2 lost (device committed)", {.answersLostFrom = 2}},
    {"answer to record 1 lost", {.answersLostFrom = 1}},
    {"no stop", {}},
};

class OperationRecoveryTest : public ::testing::Test {
protected:
    // second_ gets its own file and the next server id, so the re-registration run writes to a
    // database apart from db_.
    OperationRecoveryTest()
        : db_(env_.file("sm.db"), kServerId, kServerPin, "workstation")
        , second_(env_.file("second.db"), kServerId + 1, kServerPin, "second")
    {
    }

    // Each case gets a fresh model under a new serial, so no state carries over from one stop to
    // the next.
    std::unique_ptr<DeviceModel> device(std::uint32_t serial)
    {
        DeviceSetup setup;
        setup.serial = serial;
        auto model = std::make_unique<DeviceModel>(setup, Vorlen::Platform::defaultProvisioning());
        // The date goes over its own fault-free channel before any faulted channel exists for this
        // model, so a Stop's records are never spent on it.
        ModelChannel(*model, kPath).sendDate();
        return model;
    }

    // The server PIN is taken from db_. The re-registration branch of run() overwrites it with
    // second_'s.
    CodeParams codeParams(const DeviceModel &model, const PinBlock &code)
    {
        CodeParams p;
        p.deviceId = model.serial();
        p.serverPin = db_.serverPin();
        p.registrationCode = code;
        p.time = RegistrationTime::now();
        return p;
    }

    // Setup for every operation except Registration. It checks with EXPECT rather than ASSERT, so
    // on failure the output is still returned and the case carries on.
    RegistrationOutput registerCleanly(AuthServerManager &manager, DeviceModel &model)
    {
        RegistrationParams p = registrationParams(model.serial(), db_, "flash");
        ModelChannel channel(model, kPath);
        const auto outcome = manager.primaryRegistration(channel, p);
        EXPECT_TRUE(outcome.ok()) << int(outcome.failure.code);
        return outcome.output;
    }

    // Runs `op` with the faults; a crash leaves the run where it stopped.
    void run(Operation op, AuthServerManager &manager, DeviceModel &model, const ChannelFaults &faults,
             const RegistrationOutput &registered)
    {
        // A crashBeforeRecord fault ends the manager call with ProgramCrash. That is caught below,
        // so whatever the manager had already written stays for recover() to find.
        ModelChannel channel(model, kPath, faults);
        try {
            switch (op) {
            case Operation::Registration: {
                RegistrationParams p = registrationParams(model.serial(), db_, "flash");
                // The outcome is ignored on purpose: recover() and expectUsable decide whether the
                // stop was handled.
                manager.primaryRegistration(channel, p);
                break;
            }
            case Operation::Reregistration: {
                // A second manager over second_ does the re-registration. Any record it leaves is
                // in second.db, which the test settles with a second recover() call.
                AuthServerManager other(second_.pathUtf8());
                CodeParams p = codeParams(model, registered.registrationCode);
                p.serverPin = second_.serverPin();
                other.reregistration(channel, p);
                break;
            }
            case Operation::Reset:
                manager.resetRegistration(channel, codeParams(model, registered.registrationCode));
                break;
            case Operation::Rollback: {
                // A pending record exists here only because the main test skips confirmPending for
                // Rollback. markRollback moves it to the rolling-back stage before the reset that
                // undoes the registration.
                const std::optional<PendingOperation> pending = manager.pendingOperation(model.serial());
                // ASSERT_TRUE inside a void function returns from run() at once if there is no
                // record.
                ASSERT_TRUE(pending);
                manager.markRollback(*pending);
                manager.resetRegistration(channel, codeParams(model, pending->registrationCode));
                break;
            }
            case Operation::PinChange: {
                PinChangeParams p;
                p.deviceId = model.serial();
                // The current device PIN from the clean registration goes in x, and the all-0xFF
                // block asks for a new generated PIN.
                p.x = registered.devicePin;
                p.newPin = filledBlock(0xFF);
                p.serverPin = db_.serverPin();
                p.time = RegistrationTime::now();
                manager.changePin(channel, p);
                break;
            }
            }
        } catch (const ProgramCrash &) {
        }
    }

    // The next start: the record settled, the user holding whatever was shown.
    std::optional<PinBlock> recover(const std::string &dbPath, std::uint32_t serverId, DeviceModel &model,
                                     const ServerDatabase &db)
    {
        // settlePending is given the database path rather than the test's manager, so settling
        // happens as it would on a fresh start.
        const OperationTest::Settled settled = OperationTest::settlePending(dbPath, serverId, db.serverPin(), model);
        // Keep is the decision only for an Unknown device listing in the table of
        // PendingActionTest, so a model that answers must never lead to it.
        EXPECT_NE(settled.hadPending && settled.action == PendingAction::Keep, true)
            << "a fully readable device leaves nothing undecided";
        EXPECT_FALSE(settled.rollbackFailed);
        if (settled.shownCode) { // the code shown is the device's own: the user can type it back
            EXPECT_EQ(*settled.shownCode, PinBlock(model.registrationCode()));
        }
        // Once settled, no record may remain for the serial, as seen by yet another manager opened
        // on the same path.
        EXPECT_FALSE(AuthServerManager(dbPath).pendingOperation(model.serial()));
        // Any PIN shown during settling is returned so the caller adds it to the PINs the user
        // holds.
        return settled.shownPin;
    }

    // env_ must stay declared before db_ and second_, since their constructors call env_.file()
    // and members are built in declaration order.
    TestEnvironment env_;
    ServerDatabase db_;
    ServerDatabase second_;
};

// The user can still use the device: access with a PIN they hold works when it is
// registered here, and registering again works when it is not.
void expectUsable(AuthServerManager &manager, DeviceModel &model, const ServerDatabase &db,
                  const std::vector<PinBlock> &pins)
{
    // A row must exist exactly when the device both lists kServerId and is in the registered
    // state. A device registered here but in another state counts as disagreement.
    const bool row = db.hasDevice(model.serial());
    bool listed = false;
    for (const auto &entry : model.authServers())
        listed = listed || entry.id == kServerId;
    ASSERT_EQ(row, listed && model.state() == DeviceModel::StateRegistered) << "row and device disagree";
    if (row) {
        bool anyPinWorks = false;
        // Each PIN the user was given, from registration and from recovery, is tried in order
        // until one opens the device. An empty list means no PIN works.
        for (const PinBlock &pin : pins) {
            AccessParams p;
            p.deviceId = model.serial();
            p.pin = pin;
            ModelChannel channel(model, kPath);
            anyPinWorks = anyPinWorks || manager.access(channel, p).ok();
            if (anyPinWorks)
                break;
        }
        EXPECT_TRUE(anyPinWorks) << "no PIN the user holds opens the device";
    } else if (model.state() == DeviceModel::StateNotRegistered) {
        RegistrationParams p = registrationParams(model.serial(), db, "again");
        ModelChannel channel(model, kPath);
        EXPECT_TRUE(manager.primaryRegistration(channel, p).ok()) << "registering again fails";
    }
}

} // namespace

TEST_F(OperationRecoveryTest, EveryStopOfEveryOperationIsRecovered)
{
    const Operation operations[] = {Operation::Registration, Operation::Reregistration, Operation::Reset,
                                    Operation::PinChange, Operation::Rollback};
    // Serials start at 1001 and rise by one for each case, giving thirty distinct devices across
    // the loops.
    std::uint32_t serial = 1000;
    for (const Operation op : operations) {
        for (const Stop &stop : kStops) {
            SCOPED_TRACE(std::string(name(op)) + ", " + stop.name);
            auto model = device(++serial);
            RegistrationOutput registered;
            std::vector<PinBlock> pins;
            {
                // This manager is destroyed at the end of the block, before recover(), so recovery
                // does not share it with the interrupted run.
                AuthServerManager manager(db_.pathUtf8());
                if (op != Operation::Registration) {
                    registered = registerCleanly(manager, *model);
                    pins.push_back(registered.devicePin);
                    // Rollback leaves the registration unconfirmed, so run() finds it pending and
                    // can mark it for rollback.
                    if (op != Operation::Rollback)
                        manager.confirmPending(model->serial());
                }
                run(op, manager, *model, stop.faults, registered);
            }
            if (const auto shown = recover(db_.pathUtf8(), kServerId, *model, db_))
                pins.push_back(*shown);
            if (op == Operation::Reregistration)
                recover(second_.pathUtf8(), kServerId + 1, *model, second_);
            AuthServerManager fresh(db_.pathUtf8());
            expectUsable(fresh, *model, db_, pins);
            // No database use may be left open after the case, even while fresh is still alive.
            EXPECT_EQ(SharedDatabase::instance().useCount(), 0);
        }
    }
}

// A commit message that never left changes nothing; one that left with its answer lost
// keeps the row and the code for the user.
TEST_F(OperationRecoveryTest, RegistrationKeepsTheCodeOnceTheCommitMessageLeft)
{
    auto unsent = device(1);
    {
        AuthServerManager manager(db_.pathUtf8());
        // With the device pulled out after record 1, the commit record never reaches it. The run
        // fails with DeviceSend and leaves neither a row nor a pending record.
        ModelChannel channel(*unsent, kPath, {.unplugAfterRecords = 1});
        RegistrationParams p = registrationParams(1, db_, "flash");
        EXPECT_EQ(manager.primaryRegistration(channel, p).failure.code, ErrorCode::DeviceSend);
        EXPECT_FALSE(db_.hasDevice(1));
        EXPECT_FALSE(manager.pendingOperation(1));

        auto lost = device(2);
        // Here both records are delivered but the answer to record 2 is lost. The device commits
        // while the manager reports DeviceReceive, so the row and a pending registration record
        // must remain.
        ModelChannel lossy(*lost, kPath, {.answersLostFrom = 2});
        // The same parameters are reused, and only the device id changes for the second model.
        p.deviceId = 2;
        EXPECT_EQ(manager.primaryRegistration(lossy, p).failure.code, ErrorCode::DeviceReceive);
        EXPECT_EQ(lost->state(), DeviceModel::StateRegistered);
        EXPECT_TRUE(db_.hasDevice(2));
        const auto pending = manager.pendingOperation(2);
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->kind, PendingOperation::Kind::Registration);
        EXPECT_EQ(pending->registrationCode, PinBlock(lost->registrationCode()));
        // The pending record keeps the six-character generated PIN, so it can still be shown to
        // the user.
        EXPECT_EQ(blockText(pending->pin).size(), 6u);
    }
}

TEST(PendingActionTest, DecisionsByRecordAndDevice)
{
    struct Case {
        PendingOperation::Kind kind;
        PendingOperation::Stage stage;
        DeviceListing listing;
        PendingAction action;
    };
    using K = PendingOperation::Kind;
    using S = PendingOperation::Stage;
    // For a registration awaiting the user, the outcome depends on the listing. It is shown only
    // when the device lists this server, forgotten when the device is not registered or lists
    // other servers only, and kept when the listing is Unknown.
    const Case cases[] = {
        {K::Registration, S::AwaitingUser, DeviceListing::ListsThisServer, PendingAction::ShowRegistration},
        {K::Registration, S::AwaitingUser, DeviceListing::NotRegistered, PendingAction::ForgetRegistration},
        {K::Registration, S::AwaitingUser, DeviceListing::OtherServersOnly, PendingAction::ForgetRegistration},
        {K::Registration, S::AwaitingUser, DeviceListing::Unknown, PendingAction::Keep},
        {K::Registration, S::RollingBack, DeviceListing::ListsThisServer, PendingAction::FinishRollback},
        {K::Registration, S::RollingBack, DeviceListing::NotRegistered, PendingAction::ForgetRegistration},
        {K::Registration, S::RollingBack, DeviceListing::Unknown, PendingAction::Keep},
        {K::PinChange, S::AwaitingUser, DeviceListing::ListsThisServer, PendingAction::ShowPin},
    };
    for (const Case &c : cases) {
        // Only kind and stage are set, since pendingAction is called with just the record and the
        // device listing.
        PendingOperation pending;
        pending.kind = c.kind;
        pending.stage = c.stage;
        EXPECT_EQ(pendingAction(pending, c.listing), c.action) << int(c.kind) << int(c.stage) << int(c.listing);
    }
}
