// The five operations through the core with the device reached over hidraw: primary
// registration, access, PIN change, unlock, re-registration on a second computer and
// cancellation, each run against an emulated device behind a mocked hidraw node.
#include "HidrawNode.h"
#include "HidrawTest.h"
#include "SimHidrawBridge.h"

#include "AuthServerManager.h"
#include "SimDevices.h"
#include "OperationRun.h"
#include "VorlenDeviceChannel.h"
#include "AuthenticationThread.h"
#include "DeviceRequests.h"

#include <QTemporaryDir>

#include <algorithm>

using namespace Vorlen::Core::AuthenticationServer;
using namespace VorlenTest;

namespace {

const std::string kServerPin = "161803";
constexpr std::uint32_t kSerial = 7301;

class HidrawOperationsTest : public HidrawTest {
protected:
    void SetUp() override
    {
        HidrawTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(simFolder_.isValid());
        db_ = std::make_unique<ServerDatabase>(env_.file("sm.db"), 0x6B6B0001, kServerPin, "hidraw-computer");
        manager_ = std::make_unique<AuthServerManager>(db_->pathUtf8());
    }

    // Starts an emulated device and plugs it in on node `number`; it is then the only
    // device present. The emulator's socket lies outside the device folder the program
    // looks in: the device is found on hidraw only.
    void plugDevice(int number, std::uint32_t serial, const QStringList &arguments = {})
    {
        bridge_.reset();
        sim_ = std::make_unique<SimProcess>(simFolder_.path().toStdString(), serial, QStringList{"--name", "hidraw"} + arguments);
        ASSERT_TRUE(sim_->start()) << sim_->errorOutput().toStdString();
        node_ = std::make_unique<HidrawNode>();
        bridge_ = std::make_unique<SimHidrawBridge>(*node_);
        ASSERT_TRUE(bridge_->connect(sim_->socketFile()));
        mocked_.number = number;
        mocked_.properties = vorlenProperties(1);
        ASSERT_FALSE(bed->add(mocked_).empty());
        ASSERT_TRUE(bed->attach(mocked_, *node_));
        path_ = hidrawPath(mocked_, kVorlenDeviceType1);
        ASSERT_EQ(enumerateDevicePaths(kVorlenInterfaceClass), std::vector<std::string>{path_});
        // As the device list does on arrival: the device needs today's date.
        sendDateTime(path_);
    }

    void unplugDevice()
    {
        bridge_.reset();
        bed->remove(mocked_);
        sim_->stop();
    }

    void TearDown() override
    {
        manager_.reset();
        bridge_.reset();
        HidrawTest::TearDown();
    }

    template <typename Params>
    Params params(const ServerDatabase &db, std::uint32_t serial = kSerial)
    {
        Params p;
        p.deviceId = serial;
        p.serverPin = db.serverPin();
        p.time = RegistrationTime::now();
        return p;
    }

    // Runs one operation of `manager` on the device over the real hidraw channel.
    template <typename Output, typename Operation, typename Params>
    Outcome<Output> run(AuthServerManager &manager, Operation operation, const Params &p)
    {
        return runOnDevice<Output>(VorlenDeviceChannel::opener(), path_,
                                   [&](DeviceChannel &channel) { return (manager.*operation)(channel, p); });
    }

    // The access run as the agent makes it; its error text, empty on success.
    QString access(const Block16 &pin)
    {
        AccessParameters p;
        p.info.path = path_;
        p.info.serialNumber = kSerial;
        p.info.name = nameBlock("hidraw");
        p.pin = pin;
        p.dbPath = db_->path();
        AuthenticationThread thread(nullptr, nullptr, p);
        thread.start();
        EXPECT_TRUE(thread.wait(60000));
        return thread.errorText();
    }

    TestEnvironment env_;
    QTemporaryDir simFolder_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<HidrawNode> node_;
    std::unique_ptr<SimHidrawBridge> bridge_;
    MockHidrawDevice mocked_;
    std::string path_;
    std::unique_ptr<ServerDatabase> db_;
    std::unique_ptr<AuthServerManager> manager_;
};

} // namespace

TEST_F(HidrawOperationsTest, RegistrationAccessPinChangeUnlockReregistrationAndCancellation)
{
    plugDevice(980, kSerial);
    auto reg = params<RegistrationParams>(*db_);
    reg.devicePin = pinBlock("2468");
    reg.description = nameBlock("hidraw");
    const auto registered = run<RegistrationOutput>(*manager_, &AuthServerManager::primaryRegistration, reg);
    ASSERT_TRUE(registered.ok());
    ASSERT_TRUE(manager_->isDeviceRegistered(kSerial));
    const Block16 code = registered.output.registrationCode;
    ASSERT_EQ(blockText(code).size(), 16u);

    EXPECT_EQ(access(pinBlock("2468")), QString());
    EXPECT_NE(access(pinBlock("1357")), QString());

    auto change = params<PinChangeParams>(*db_);
    change.x = pinBlock("2468");
    change.newPin = pinBlock("97531");
    ASSERT_TRUE((run<PinBlock>(*manager_, &AuthServerManager::changePin, change).ok()));
    EXPECT_EQ(access(pinBlock("97531")), QString());

    // Unlock: the registration code in place of the PIN, a new PIN generated.
    auto unlock = params<PinChangeParams>(*db_);
    unlock.x = code;
    unlock.newPin = filledBlock(0xFF);
    const auto unlocked = run<PinBlock>(*manager_, &AuthServerManager::changePin, unlock);
    ASSERT_TRUE(unlocked.ok());
    const Block16 generated = unlocked.output;
    EXPECT_EQ(blockText(generated).size(), 6u);
    EXPECT_EQ(access(generated), QString());

    ServerDatabase second(env_.file("second.db"), 0x6B6B0002, kServerPin, "hidraw-computer-2");
    AuthServerManager secondManager(second.pathUtf8());
    auto rereg = params<ReregistrationParams>(second);
    rereg.registrationCode = code;
    ASSERT_TRUE(run<NoOutput>(secondManager, &AuthServerManager::reregistration, rereg).ok());
    EXPECT_TRUE(second.hasDevice(kSerial));

    auto cancel = params<ResetParams>(*db_);
    cancel.registrationCode = code;
    ASSERT_TRUE(run<NoOutput>(*manager_, &AuthServerManager::resetRegistration, cancel).ok());
    EXPECT_FALSE(manager_->isDeviceRegistered(kSerial));

    // Everything went over the node, report by report, with report number 0.
    const std::vector<Report> writes = node_->writes();
    EXPECT_GT(writes.size(), 20u);
    for (const Report &w : writes) {
        ASSERT_EQ(w.size(), kReportSize + 1);
        ASSERT_EQ(w[0], 0);
    }
    EXPECT_EQ(bridge_->reportsToDevice(), static_cast<int>(writes.size()));
}

// Faults of the device as the hidraw backend meets them fail the run with the code of the
// failing step and leave no device row; so does a device pulled out in the middle.
TEST_F(HidrawOperationsTest, DeviceFaultsAndUnplugFailTheRunWithoutRows)
{
    struct Case {
        const char *fault;        // emulator fault, or "unplug" (pulled out after the first report)
        std::vector<int> codes;   // acceptable Error codes
    };
    const Case cases[] = {
        {"wrong-id", {5}},
        {"bad-mac", {9}},
        {"hangup", {2, 3}},
        {"unplug", {2, 3}},
    };
    int number = 981;
    std::uint32_t serial = kSerial + 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        const bool unplug = std::string(c.fault) == "unplug";
        plugDevice(number++, serial, unplug ? QStringList{} : QStringList{"--fault", c.fault});
        if (unplug) {
            node_->onWrite([this](const Report &written) {
                node_->unplug();
                return static_cast<long>(written.size());
            });
        }
        auto reg = params<RegistrationParams>(*db_, serial);
        reg.devicePin = pinBlock("1");
        const auto outcome = run<RegistrationOutput>(*manager_, &AuthServerManager::primaryRegistration, reg);
        const int code = static_cast<int>(outcome.failure.code);
        if (code == 2 || code == 3) {
            EXPECT_EQ(outcome.failure.detail, path_);
        }
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), code), c.codes.end()) << "code " << code;
        EXPECT_EQ(db_->deviceCount(), 0);
        EXPECT_EQ(outcome.output.registrationCode, Block16{});
        unplugDevice();
        ++serial;
    }
}
