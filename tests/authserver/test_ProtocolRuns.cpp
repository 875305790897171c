// The five protocols run end to end between the server steps and the emulated device:
// what crosses the wire, what the device keeps, and the database rows written from the
// outputs.
#include "ProtocolRunner.h"

#include "SMDBManager.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace VorlenTest;
using Vorlen::Emulator::DeviceModel;
using Vorlen::Emulator::DeviceSetup;

namespace {

// The date the fixture sets on the device and gives to each server. Access runs pass it again, so
// server and device mix the same date into their session keys.
constexpr AS::ProtocolDate Today{16, 12, 2026};
// The serial every emulated device in these tests gets. Results, verdicts and database rows are
// checked against it.
constexpr std::uint32_t DeviceId = 0x01020304;

// Recovers the raw device key from the 32-byte wrapped form in a registration or reregistration
// result, using the provisioning's wrapping key, so it can be compared with the key the emulated
// device holds.
std::array<std::uint8_t, 32> unwrap(const Vorlen::Platform::ProvisioningValues &prov,
                                    const std::array<std::uint8_t, 32> &wrapped)
{
    std::array<std::uint8_t, 32> key;
    AS::unwrapKey(prov.wrappingKey.data(), wrapped.data(), key.data());
    return key;
}

// True when all n bytes are ASCII digits; with n of zero it is true, since all_of holds over an
// empty range.
bool isDigits(const std::uint8_t *p, std::size_t n)
{
    return std::all_of(p, p + n, [](std::uint8_t b) { return b >= '0' && b <= '9'; });
}

// Each test starts with one server and one unregistered device built from the same provisioning
// values, so keys wrapped by the server unwrap with prov.wrappingKey.
class ProtocolRuns : public ::testing::Test {
protected:
    ProtocolRuns()
        : prov(Vorlen::Platform::defaultProvisioning())
        , server(prov, 0x0A0B0C0D, "777777", Today)
        , device(setup("1234"), prov)
    {
        // The device's date must equal the date the server was given; tests that build their own
        // devices repeat this call.
        setDeviceDate(device, Today);
    }

    // Gives every device the shared serial and a factory name. The PIN here is only the starting
    // value, since registration installs the PIN block it delivers.
    static DeviceSetup setup(const std::string &pin)
    {
        DeviceSetup s;
        s.serial = DeviceId;
        s.name = "Заводское имя";
        s.pin = pin;
        return s;
    }

    Vorlen::Platform::ProvisioningValues prov;
    TestServer server;
    DeviceModel device;
};

TEST_F(ProtocolRuns, RegistrationWithGeneratedPinDeliversKeyPinAndCodeToBothSides)
{
    // unsetBlock asks the server to generate the PIN; the last argument becomes the device's new
    // name.
    const Registration reg = registerDevice(server, device, unsetBlock(), "Флешка отдела");
    ASSERT_EQ(reg.run.failedStep, 0) << "rc " << reg.run.rc;

    // Result: id, flag 1, device id, wrapped key, PIN block, code.
    ASSERT_EQ(reg.run.output.size(), AS::SizeRegistrationResult);
    // Result layout as checked here: message id in bytes 0..3, success flag in byte 4, device id
    // in bytes 5..8.
    EXPECT_EQ(AS::getU32(reg.run.output.data()), AS::MsgRegistrationResult);
    EXPECT_EQ(reg.run.output[4], 1);
    EXPECT_EQ(AS::getU32(reg.run.output.data() + 5), DeviceId);

    // A generated PIN block holds six ASCII digits followed by 0xFF filler up to its 16 bytes.
    EXPECT_TRUE(isDigits(reg.pin.data(), 6));
    EXPECT_TRUE(std::all_of(reg.pin.begin() + 6, reg.pin.end(), [](std::uint8_t b) { return b == 0xFF; }));
    // The registration code fills the whole 16-byte block with ASCII digits.
    EXPECT_TRUE(isDigits(reg.code.data(), 16));
    // The wrapped key in the result must unwrap to exactly the key the device generated.
    EXPECT_EQ(unwrap(prov, reg.wrappedKey), device.deviceKey());

    // The device now holds the same PIN and code, this server (Kd included) and its new name.
    EXPECT_EQ(device.pinBlock(), reg.pin);
    EXPECT_EQ(device.registrationCode(), reg.code);
    ASSERT_EQ(device.authServers().size(), 1u);
    EXPECT_EQ(device.authServers()[0].id, server.ctx.serverId);
    // The device keeps the server's 64-byte description as that server's name.
    EXPECT_EQ(0, std::memcmp(device.authServers()[0].name.data(), server.ctx.serverDescription, 64));
    // Only the name's UTF-8 bytes are compared (sizeof minus the terminating zero), so what fills
    // the rest of the 64-byte field is not checked.
    EXPECT_EQ(0, std::memcmp(device.name().data(), "Флешка отдела", sizeof("Флешка отдела") - 1));
    // After its first server the device is in the registered state and its status carries the PIN
    // flag.
    EXPECT_EQ(device.state(), DeviceModel::StateRegistered);
    EXPECT_TRUE(device.status() & DeviceModel::StatusPinFlag);

    // Wire: 0xff300013 is 236 bytes; its payload's last 4 bytes are the code's last 4 digits
    // in clear.
    ASSERT_EQ(reg.run.sent.size(), 2u);
    // sent holds the server's messages in order; the second is the server data message with the
    // encrypted payload.
    const Bytes &serverData = reg.run.sent[1];
    ASSERT_EQ(serverData.size(), AS::SizeRegistrationServerData);
    EXPECT_EQ(AS::getU32(serverData.data()), AS::MsgRegistrationServerData);
    // The payload runs from offset 8 for 196 bytes. Its offsets 192..195 (absolute 200..203) must
    // equal code bytes 12..15.
    EXPECT_EQ(0, std::memcmp(serverData.data() + 8 + 192, reg.code.data() + 12, 4));
    // The first twelve code digits belong at payload offsets 180..191 and must not appear there
    // unencrypted.
    EXPECT_NE(0, std::memcmp(serverData.data() + 8 + 180, reg.code.data(), 12)) << "code sent in clear";
    // received[0] is the device's first reply, the message that carries its key.
    EXPECT_EQ(reg.run.received[0].size(), AS::SizeRegistrationDeviceKey);
}

TEST_F(ProtocolRuns, RegistrationKeepsAGivenPinBlock)
{
    // Each given block gets a fresh device, because a registered device refuses a second primary
    // registration. noPinBlock leaves the device without PIN use.
    for (const Block16 &given : {pinBlock("24680"), noPinBlock()}) {
        DeviceModel fresh(setup("1"), prov);
        setDeviceDate(fresh, Today);
        const Registration reg = registerDevice(server, fresh, given);
        ASSERT_EQ(reg.run.failedStep, 0);
        // A supplied block is kept unchanged, both in the result and on the device.
        EXPECT_EQ(reg.pin, given);
        EXPECT_EQ(fresh.pinBlock(), given);
        EXPECT_EQ(fresh.usesPin(), given != noPinBlock());
    }
}

TEST_F(ProtocolRuns, AccessWithTheRightPinOpensTheDevice)
{
    const Registration reg = registerDevice(server, device, pinBlock("4321"));
    ASSERT_EQ(reg.run.failedStep, 0);
    // Access uses the wrapped key from the registration result and the PIN block the device was
    // given; the date must match the device's.
    const RunResult run = accessDevice(server, device, reg.wrappedKey, pinBlock("4321"), Today);
    ASSERT_EQ(run.failedStep, 0) << "rc " << run.rc;
    // The verdict shares the first nine bytes with the registration result: message id, flag 1 on
    // success, device id.
    ASSERT_EQ(run.output.size(), AS::SizeVerdict);
    EXPECT_EQ(AS::getU32(run.output.data()), AS::MsgAccessVerdict);
    EXPECT_EQ(run.output[4], 1);
    EXPECT_EQ(AS::getU32(run.output.data() + 5), DeviceId);
    // accessCount counts successful opens, and this is the first one.
    EXPECT_EQ(device.accessCount(), 1);
    // The server sends a nonce message first, then a confirmation after the device's answer.
    EXPECT_EQ(run.sent[0].size(), AS::SizeServerNonce);
    EXPECT_EQ(run.sent[1].size(), AS::SizeServerConfirm);
}

TEST_F(ProtocolRuns, WrongPinsBlockTheDeviceAndTheRegistrationCodeUnlocksIt)
{
    const Registration reg = registerDevice(server, device, pinBlock("4321"));
    ASSERT_EQ(reg.run.failedStep, 0);
    // Each wrong try raises wrongPinCount by one. maxTries wrong tries in a row leave the device
    // blocked.
    for (int i = 1; i <= device.maxTries(); ++i) {
        const RunResult run = accessDevice(server, device, reg.wrappedKey, pinBlock("0000"), Today);
        EXPECT_EQ(run.failedStep, -1) << "the worker sees the device's digest fail";
        EXPECT_EQ(device.wrongPinCount(), i);
    }
    EXPECT_TRUE(device.isBlocked());
    EXPECT_TRUE(device.status() & DeviceModel::StatusBlockedFlag);
    // On a blocked device even the right PIN ends at step 2 with the authentication failure code.
    const RunResult refused = accessDevice(server, device, reg.wrappedKey, pinBlock("4321"), Today);
    EXPECT_EQ(refused.failedStep, 2) << "a blocked device refuses the right PIN too";
    EXPECT_EQ(refused.rc, AS::CryptoResultAuthenticationFailed);
    // No access has succeeded in this test, so the count is still zero.
    EXPECT_EQ(device.accessCount(), 0);
    // A blocked device needs the registration code in place of the current PIN; passing the
    // current PIN fails at step 2.
    EXPECT_EQ(changePin(server, device, reg.wrappedKey, pinBlock("4321"), pinBlock("1111")).failedStep, 2)
        << "the current PIN does not unlock";

    // The code stands as the current secret and unsetBlock asks for a new PIN to be generated.
    // Success clears the block and the wrong-try count.
    const RunResult unlock = changePin(server, device, reg.wrappedKey, reg.code, unsetBlock());
    ASSERT_EQ(unlock.failedStep, 0) << "rc " << unlock.rc;
    Block16 newPin;
    // The generated block is read out of the result and must be the block the device now holds.
    ASSERT_EQ(AS::readPinChangeResult(unlock.output.data(), unlock.output.size(), nullptr, newPin.data()), 0);
    EXPECT_TRUE(isDigits(newPin.data(), 6));
    EXPECT_FALSE(device.isBlocked());
    EXPECT_EQ(device.wrongPinCount(), 0);
    EXPECT_EQ(device.pinBlock(), newPin);
    // The generated PIN opens the device.
    EXPECT_EQ(accessDevice(server, device, reg.wrappedKey, newPin, Today).failedStep, 0);
}

TEST_F(ProtocolRuns, PinChangeWithTheCurrentPinSetsTheNewOne)
{
    const Registration reg = registerDevice(server, device, pinBlock("4321"));
    ASSERT_EQ(reg.run.failedStep, 0);
    // Changes from the current four-digit block to a five-digit one.
    const RunResult run = changePin(server, device, reg.wrappedKey, pinBlock("4321"), pinBlock("98765"));
    ASSERT_EQ(run.failedStep, 0) << "rc " << run.rc;
    ASSERT_EQ(run.output.size(), AS::SizePinChangeResult);
    // The PIN change result id, then flag 1 in byte 4. The new block follows from offset 9.
    EXPECT_EQ(AS::getU32(run.output.data()), 0xff300025u);
    EXPECT_EQ(run.output[4], 1);
    EXPECT_EQ(0, std::memcmp(run.output.data() + 9, pinBlock("98765").data(), 16));
    ASSERT_EQ(run.sent[1].size(), AS::SizePinChangeServerData);
    // sent[1] is the server data message; its bytes 8..23 carry the new block and must differ from
    // it in clear.
    EXPECT_NE(0, std::memcmp(run.sent[1].data() + 8, pinBlock("98765").data(), 16)) << "new PIN sent in clear";
    EXPECT_EQ(device.pinBlock(), pinBlock("98765"));
    // The old PIN now fails on the device side (-1), and the new one opens the device.
    EXPECT_EQ(accessDevice(server, device, reg.wrappedKey, pinBlock("4321"), Today).failedStep, -1);
    EXPECT_EQ(accessDevice(server, device, reg.wrappedKey, pinBlock("98765"), Today).failedStep, 0);
}

TEST_F(ProtocolRuns, ReregistrationAddsASecondServerWithTheDevicesDescriptionAndKey)
{
    const Registration reg = registerDevice(server, device, pinBlock("4321"), "Флешка отдела");
    ASSERT_EQ(reg.run.failedStep, 0);
    // A second server over the same provisioning values, so its wrapped key unwraps with the same
    // wrapping key.
    TestServer second(prov, 0x55667788, "123456", Today, 0x77);
    // Reregistration is authorised by the registration code from the first server's run, not by
    // the PIN.
    const RunResult run = reregisterDevice(second, device, reg.code);
    ASSERT_EQ(run.failedStep, 0) << "rc " << run.rc;
    ASSERT_EQ(run.output.size(), AS::SizeReregistrationResult);
    std::uint8_t description[64];
    std::array<std::uint8_t, 32> wrapped;
    // The result gives the device's 64-byte description (here the name set at first registration)
    // and the device key wrapped for the second server.
    ASSERT_EQ(AS::readReregistrationResult(run.output.data(), run.output.size(), description, wrapped.data()), 0);
    EXPECT_EQ(0, std::memcmp(description, device.name().data(), 64));
    EXPECT_EQ(unwrap(prov, wrapped), device.deviceKey());
    ASSERT_EQ(device.authServers().size(), 2u);
    // A new server is appended, and the first stays at index 0.
    EXPECT_EQ(device.authServers()[1].id, 0x55667788u);
    EXPECT_EQ(run.received[0].size(), AS::SizeReregistrationDeviceData);
    EXPECT_EQ(run.sent[1].size(), AS::SizeReregistrationServerData);

    // Both servers now open the device.
    EXPECT_EQ(accessDevice(second, device, wrapped, pinBlock("4321"), Today).failedStep, 0);
    EXPECT_EQ(accessDevice(server, device, reg.wrappedKey, pinBlock("4321"), Today).failedStep, 0);
}

TEST_F(ProtocolRuns, ResetRemovesOnlyThisServer)
{
    const Registration reg = registerDevice(server, device, pinBlock("4321"));
    ASSERT_EQ(reg.run.failedStep, 0);
    TestServer second(prov, 0x55667788, "123456", Today, 0x77);
    // The device holds two servers before the reset.
    ASSERT_EQ(reregisterDevice(second, device, reg.code).failedStep, 0);

    // Reset needs the wrapped key and the registration code of the server doing it.
    const RunResult run = resetDevice(server, device, reg.wrappedKey, reg.code);
    ASSERT_EQ(run.failedStep, 0) << "rc " << run.rc;
    std::uint32_t id = 0;
    // The reset verdict carries the device id.
    EXPECT_EQ(AS::readVerdict(run.output.data(), run.output.size(), AS::MsgResetVerdict, 4, &id), 0);
    EXPECT_EQ(id, DeviceId);
    ASSERT_EQ(device.authServers().size(), 1u);
    EXPECT_EQ(device.authServers()[0].id, 0x55667788u);
    // With one server left the device stays registered, and the removed server can no longer open
    // it.
    EXPECT_EQ(device.state(), DeviceModel::StateRegistered);
    EXPECT_NE(accessDevice(server, device, reg.wrappedKey, pinBlock("4321"), Today).failedStep, 0);
}

TEST_F(ProtocolRuns, ResetOfTheLastServerLeavesTheDeviceUnregisteredAndRegistrableAgain)
{
    const Registration reg = registerDevice(server, device, pinBlock("4321"));
    ASSERT_EQ(reg.run.failedStep, 0);
    // A registered device refuses a primary registration at step 2, even from the same server.
    EXPECT_EQ(registerDevice(server, device, pinBlock("1")).run.failedStep, 2)
        << "a registered device refuses a primary registration";
    // Removing the only server empties the list and returns the device to the unregistered state,
    // after which registration succeeds again.
    ASSERT_EQ(resetDevice(server, device, reg.wrappedKey, reg.code).failedStep, 0);
    EXPECT_TRUE(device.authServers().empty());
    EXPECT_EQ(device.state(), DeviceModel::StateNotRegistered);
    EXPECT_EQ(registerDevice(server, device, pinBlock("1")).run.failedStep, 0);
}

TEST_F(ProtocolRuns, GeneratorStateAdvancesWithEveryDraw)
{
    // Nonces and codes come from the context's generator: two runs from the same stored
    // state draw the same values, a run from the advanced state draws new ones.
    std::uint8_t start[32];
    // Keeps the generator state from before the run so it can be replayed.
    std::memcpy(start, server.ctx.rndState, 32);
    const Registration first = registerDevice(server, device, unsetBlock());
    ASSERT_EQ(first.run.failedStep, 0);
    // A registration draws from the generator, so the stored state differs afterwards.
    EXPECT_NE(0, std::memcmp(start, server.ctx.rndState, 32));

    DeviceModel other(setup("1"), prov);
    setDeviceDate(other, Today);
    // The replay server gets the same id, server key and starting generator state, so its draws
    // repeat. It uses a new device because the first one is already registered.
    TestServer again(prov, server.ctx.serverId, "777777", Today);
    std::memcpy(again.ctx.serverKey, server.ctx.serverKey, 32);
    std::memcpy(again.ctx.rndState, start, 32);
    const Registration replay = registerDevice(again, other, unsetBlock());
    ASSERT_EQ(replay.run.failedStep, 0);
    EXPECT_EQ(replay.pin, first.pin);
    EXPECT_EQ(replay.code, first.code);

    // other was registered by the replay run, so this fails. The advanced state of server is
    // checked on a third device instead.
    const Registration next = registerDevice(server, other, unsetBlock());
    EXPECT_NE(next.run.failedStep, 0) << "already registered";
    DeviceModel third(setup("1"), prov);
    setDeviceDate(third, Today);
    const Registration fresh = registerDevice(server, third, unsetBlock());
    ASSERT_EQ(fresh.run.failedStep, 0);
    // Same server, advanced state: a different code.
    EXPECT_NE(fresh.code, first.code);
}

TEST_F(ProtocolRuns, DatabaseRowsFromTheOutputsServeTheFollowingRuns)
{
    // The database file lives in a temporary folder that is removed with dir.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AS::SMDBManager db;
    db.open(dir.filePath("sm.db"));

    const Registration reg = registerDevice(server, device, unsetBlock());
    ASSERT_EQ(reg.run.failedStep, 0);
    // A zeroed description is stored; only the id and the key are read back here.
    std::uint8_t description[64] = {};
    AS::RegistrationTime time;
    time.day = Today.day;
    time.month = Today.month;
    time.year = Today.year;
    // The row gets the wrapped key from the result, not the raw device key.
    db.registerDevice(DeviceId, std::span<const std::uint8_t, 32>(reg.wrappedKey), time,
                      std::span<const std::uint8_t, 64>(description));
    ASSERT_TRUE(db.isDeviceRegistered(DeviceId));

    std::array<std::uint8_t, 32> stored{};
    // The key read back from the row replaces the result's copy in the following runs.
    db.readDeviceKey(DeviceId, std::span<std::uint8_t, 32>(stored));
    EXPECT_EQ(stored, reg.wrappedKey);
    EXPECT_EQ(unwrap(prov, stored), device.deviceKey()) << "sm.v_key is the device key under the wrapping key";
    EXPECT_EQ(accessDevice(server, device, stored, reg.pin, Today).failedStep, 0);

    // The device-side reset and the row deletion are separate calls, so the manager is told on its
    // own.
    ASSERT_EQ(resetDevice(server, device, stored, reg.code).failedStep, 0);
    db.deleteDevice(DeviceId);
    EXPECT_FALSE(db.isDeviceRegistered(DeviceId));
    db.close();
}

} // namespace
