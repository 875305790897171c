// The emulated device's own behaviour: the service requests, malformed frames, persistent
// state, and what the protocols leave in its state.
#include "../authserver/ProtocolRunner.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace VorlenTest;
using Vorlen::Emulator::DeviceModel;
using Vorlen::Emulator::DeviceSetup;
using Vorlen::Emulator::ModelFault;

namespace {

// Drives a DeviceModel directly through handleFrame with hand-built frames, and through the
// ProtocolRunner helpers (TestServer, registerDevice, accessDevice, changePin) for full protocol
// runs. Every frame is one id byte, a 16-bit little-endian data length and the data. request
// builds such frames, and infoRecordOf unwraps the 207-byte information record sent in answer to
// id 23. Each test builds its own device from a DeviceSetup and the fixture's default
// provisioning. Tests that run a protocol first set the device date to Today, the same date the
// TestServer is given.
constexpr AS::ProtocolDate Today{29, 2, 2028};

// Fills only the setup fields the tests vary; the other DeviceSetup fields keep their defaults. A
// nullopt pin gives a device without a PIN, which the information record shows by a clear 0x40
// status bit.
DeviceSetup makeSetup(std::uint32_t serial, const std::string &name, std::optional<std::string> pin,
                      bool unconfigured = false)
{
    DeviceSetup s;
    s.serial = serial;
    s.name = name;
    s.pin = std::move(pin);
    s.unconfigured = unconfigured;
    return s;
}

// Four bytes in AS::putU32 order, for the u32 indexes and message ids that requests carry.
Bytes u32Bytes(std::uint32_t v)
{
    Bytes b(4);
    AS::putU32(b.data(), v);
    return b;
}

// Builds a request frame: byte 0 the id, bytes 1 and 2 the data length written by AS::putU16, then
// the data. For request(16, u32Bytes(0)) that is 7 bytes: 16, 4, 0 and the four index bytes.
Bytes request(std::uint8_t id, const Bytes &data = {})
{
    Bytes f(3 + data.size());
    f[0] = id;
    AS::putU16(f.data() + 1, static_cast<std::uint16_t>(data.size()));
    std::copy(data.begin(), data.end(), f.begin() + 3);
    return f;
}

// Asks for the information record with id 23 and checks the answer's head: id 24 and length 207,
// so 210 bytes in all.
Bytes infoRecordOf(DeviceModel &device)
{
    const Bytes answer = device.handleFrame(request(23));
    EXPECT_EQ(answer.size(), 210u);
    // On a wrong size it returns a zeroed record of full length, so the callers' fixed offsets, up
    // to 203 plus 4, stay in bounds after the failed expectation.
    if (answer.size() != 210)
        return Bytes(207, 0);
    EXPECT_EQ(answer[0], 24);
    EXPECT_EQ(answer[1] | answer[2] << 8, 207);
    return Bytes(answer.begin() + 3, answer.end());
}

// Each test constructs its own DeviceModel, so no device state carries from one test to the next.
class DeviceModelTest : public ::testing::Test {
protected:
    Vorlen::Platform::ProvisioningValues prov = Vorlen::Platform::defaultProvisioning();
};

TEST_F(DeviceModelTest, InformationRecordReportsSetupAndState)
{
    // Each case pairs a setup with the mode, profile and status bytes the record must show. Status
    // is 2 before registration, with 0x40 added whenever the setup has a PIN, even for the
    // unconfigured device. An unconfigured device reports 0xFF as both mode and profile.
    const struct {
        DeviceSetup setup;
        std::uint8_t mode, profile, status;
    } cases[] = {
        {makeSetup(4000000000u, "Флешка", std::string("1234")), 1, 3, 2 | 0x40},
        {makeSetup(7, "", std::nullopt), 1, 3, 2},
        {makeSetup(8, "x", std::string("1"), true), 0xFF, 0xFF, 2 | 0x40},
    };
    for (const auto &c : cases) {
        DeviceModel device(c.setup, prov);
        const Bytes r = infoRecordOf(device);
        EXPECT_EQ(AS::getU32(r.data()), c.setup.serial);
        EXPECT_EQ(r[8], c.mode);
        EXPECT_EQ(r[9], c.profile);
        EXPECT_EQ(r[10], c.status);
        // The name starts at record offset 139. An empty name leaves 0xFF there, and a given name
        // is followed by a zero byte. The Cyrillic name has more bytes than characters, so the
        // checks count bytes.
        if (c.setup.name.empty()) {
            EXPECT_EQ(r[139], 0xFF) << "no name";
        } else {
            EXPECT_EQ(0, std::memcmp(r.data() + 139, c.setup.name.data(), c.setup.name.size()));
            EXPECT_EQ(r[139 + c.setup.name.size()], 0) << "NUL-terminated";
        }
        // The u32 at offset 203 counts registered servers, which is none for a new device.
        EXPECT_EQ(AS::getU32(r.data() + 203), 0u);
    }
}

TEST_F(DeviceModelTest, ModeByteSwitchesAnUnconfiguredDeviceOn)
{
    DeviceModel device(makeSetup(8, "x", std::nullopt, true), prov);
    setDeviceDate(device, Today);
    TestServer server(prov, 1, "111111", Today);
    // Registration must fail at some step while the device is still unconfigured.
    EXPECT_NE(registerDevice(server, device, unsetBlock()).run.failedStep, 0)
        << "an unconfigured device takes no protocol";

    // Id 33 with one data byte sets the mode byte. The answer is 3 head bytes plus 5 data bytes,
    // and its first data byte echoes the mode. After it, mode and profile read 1 and 3, and the
    // same registration succeeds.
    const Bytes answer = device.handleFrame(request(33, {1}));
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(answer[1] | answer[2] << 8, 5) << "exactly 5 data bytes";
    EXPECT_EQ(answer[3], 1);
    const Bytes r = infoRecordOf(device);
    EXPECT_EQ(r[8], 1);
    EXPECT_EQ(r[9], 3);
    EXPECT_EQ(registerDevice(server, device, unsetBlock()).run.failedStep, 0);
}

TEST_F(DeviceModelTest, ServerEntriesAndTheHugeCountFault)
{
    DeviceModel device(makeSetup(9, "d", std::string("12")), prov);
    setDeviceDate(device, Today);
    TestServer server(prov, 0xCAFE0001, "111111", Today);
    // Registration with the setup's PIN must pass every step. It leaves one server entry and
    // raises the status from 2 to 4, with the 0x40 PIN bit still set.
    ASSERT_EQ(registerDevice(server, device, pinBlock("12")).run.failedStep, 0);

    EXPECT_EQ(AS::getU32(infoRecordOf(device).data() + 203), 1u);
    EXPECT_EQ(infoRecordOf(device)[10], 4 | 0x40);
    // Entry request 16 takes a u32 index. Its answer, id 17, holds 68 data bytes: the server's u32
    // id, then its 64-byte description.
    const Bytes first = device.handleFrame(request(16, u32Bytes(0)));
    ASSERT_EQ(first.size(), 71u);
    EXPECT_EQ(first[0], 17);
    EXPECT_EQ(first[1] | first[2] << 8, 68);
    EXPECT_EQ(AS::getU32(first.data() + 3), 0xCAFE0001u);
    EXPECT_EQ(0, std::memcmp(first.data() + 7, server.ctx.serverDescription, 64));

    // Index 1 is one past the only entry, and 0xFFFFFFFF is the largest index. Both get a
    // full-size answer, not a refusal, with id 0 and the description filled with 0xFF.
    for (std::uint32_t index : {1u, 0xFFFFFFFFu}) {
        const Bytes none = device.handleFrame(request(16, u32Bytes(index)));
        ASSERT_EQ(none.size(), 71u);
        EXPECT_EQ(AS::getU32(none.data() + 3), 0u);
        EXPECT_TRUE(std::all_of(none.begin() + 7, none.end(), [](std::uint8_t b) { return b == 0xFF; }));
    }

    // The HugeServerCount fault only changes what the record reports: a count of at least
    // 0x10000000 while one entry exists.
    device.setFault(ModelFault::HugeServerCount);
    EXPECT_GE(AS::getU32(infoRecordOf(device).data() + 203), 0x10000000u);
}

TEST_F(DeviceModelTest, DateRandomAndModeAnswers)
{
    DeviceModel device(makeSetup(10, "d", std::nullopt), prov);
    setDeviceDate(device, Today);
    // Today is a leap day, and day, month and year must read it back unchanged.
    EXPECT_EQ(device.day(), 29);
    EXPECT_EQ(device.month(), 2);
    EXPECT_EQ(device.year(), 2028);

    // A date no calendar has is refused and leaves the device's date as it was.
    Bytes bad(14, 0);
    // Date data is 14 bytes, with year, month and day as 16-bit values at offsets 0, 2 and 4. Here
    // month 13 makes it invalid. The refusal is a normal 8-byte answer whose last byte is 1.
    AS::putU16(bad.data(), 2028);
    AS::putU16(bad.data() + 2, 13);
    AS::putU16(bad.data() + 4, 1);
    const Bytes refused = device.handleFrame(request(21, bad));
    ASSERT_EQ(refused.size(), 8u);
    EXPECT_EQ(refused[7], 1);
    EXPECT_EQ(device.month(), 2);

    // Id 25 takes exactly 32 bytes; the 31-byte case in the malformed-frame test gets no answer at
    // all. It is answered with 5 data bytes.
    const Bytes random = device.handleFrame(request(25, Bytes(32, 0x33)));
    ASSERT_EQ(random.size(), 8u);
    EXPECT_EQ(random[1] | random[2] << 8, 5);
}

TEST_F(DeviceModelTest, MalformedFramesGetNoAnswer)
{
    DeviceModel device(makeSetup(11, "d", std::string("1")), prov);
    const struct {
        const char *what;
        Bytes frame;
    } cases[] = {
        {"empty", {}},
        {"two bytes", {23, 0}},
        {"length beyond the bytes", {23, 5, 0, 1}},
        {"id 0xFF", {0xFF, 0, 0}},
        {"length 0xFFFF", {23, 0xFF, 0xFF}},
        {"unknown id", {99, 0, 0}},
        {"answer id sent to the device", {24, 0, 0}},
        {"entry request without index", request(16, {1, 0})},
        {"date of 13 bytes", request(21, Bytes(13, 1))},
        {"31 random bytes", request(25, Bytes(31, 1))},
        {"mode byte missing", request(33)},
        {"protocol record without a message id", request(8, {2, 0, 0x30})},
        {"unknown protocol message", request(8, u32Bytes(0xff300099))},
        {"request meant for the server", request(8, u32Bytes(0xff300001))},
    };
    // Every case must get an empty answer, not a refusal frame. The cases cover input too short
    // for the 3-byte head, a length past the bytes given, unknown or answer-only ids, data of the
    // wrong size for the id, and protocol records whose message id is missing, unknown or meant
    // for the server.
    for (const auto &c : cases) {
        EXPECT_TRUE(device.handleFrame(c.frame.data(), c.frame.size()).empty()) << c.what;
    }
    // A null pointer with a nonzero length also gets no answer.
    EXPECT_TRUE(device.handleFrame(nullptr, 10).empty());

    // Report padding after the announced length is ignored.
    Bytes padded = request(23);
    // A frame padded out to a 64-byte report still gets the full 210-byte answer.
    padded.resize(64, 0);
    EXPECT_EQ(device.handleFrame(padded).size(), 210u);
}

TEST_F(DeviceModelTest, ShortOrForgedProtocolMessagesGetARefusalOfTheExpectedShape)
{
    DeviceModel device(makeSetup(12, "d", std::nullopt), prov);
    setDeviceDate(device, Today);
    // Each case sends, under id 8, a message with the given id and length, filled with 0x6B after
    // the id. It names the reply id and reply size expected back. Whether the message is short or
    // of the right length with forged content, the device answers with the matching reply id, its
    // fixed size, and the device serial 12 at offset 7.
    const struct {
        std::uint32_t id;
        std::size_t length;
        std::uint32_t replyId;
        std::size_t replySize;
    } cases[] = {
        {0xff300011, 48, 0xff300012, 80},  {0xff300011, 10, 0xff300012, 80},
        {0xff300013, 236, 0xff300014, 40}, {0xff300031, 47, 0xff300032, 144},
        {0xff300033, 136, 0xff300034, 40}, {0xff300021, 48, 0xff300022, 48},
        {0xff300023, 4, 0xff300024, 40},   {0xff300041, 48, 0xff300042, 48},
        {0xff300043, 56, 0xff300044, 40},
    };
    for (const auto &c : cases) {
        Bytes message(c.length, 0x6B);
        AS::putU32(message.data(), c.id);
        const Bytes answer = device.handleFrame(request(8, message));
        ASSERT_EQ(answer.size(), 3 + c.replySize) << std::hex << c.id;
        EXPECT_EQ(AS::getU32(answer.data() + 3), c.replyId);
        EXPECT_EQ(AS::getU32(answer.data() + 7), 12u);
    }
    // None of the refused messages changes state: the device stays unregistered and has no server
    // entries.
    EXPECT_EQ(device.state(), DeviceModel::StateNotRegistered);
    EXPECT_TRUE(device.authServers().empty());
}

TEST_F(DeviceModelTest, StateSurvivesSaveAndRestore)
{
    DeviceModel device(makeSetup(13, "Имя", std::string("2468")), prov);
    setDeviceDate(device, Today);
    TestServer server(prov, 0x77, "111111", Today);
    const Registration reg = registerDevice(server, device, pinBlock("2468"));
    ASSERT_EQ(reg.run.failedStep, 0);
    // Access with a wrong PIN must end with failedStep -1 and count one wrong PIN, so the saved
    // state carries a nonzero counter.
    ASSERT_EQ(accessDevice(server, device, reg.wrappedKey, pinBlock("0000"), Today).failedStep, -1);
    ASSERT_EQ(device.wrongPinCount(), 1);

    const Bytes state = device.saveState();
    // The copy starts with another serial, no name and no PIN, so each matching field below can
    // only come from the restored state.
    DeviceModel copy(makeSetup(99, "", std::nullopt), prov);
    ASSERT_TRUE(copy.restoreState(state));
    EXPECT_EQ(copy.serial(), 13u);
    EXPECT_EQ(copy.deviceKey(), device.deviceKey());
    EXPECT_EQ(copy.pinBlock(), device.pinBlock());
    EXPECT_EQ(copy.registrationCode(), device.registrationCode());
    EXPECT_EQ(copy.name(), device.name());
    EXPECT_EQ(copy.wrongPinCount(), 1);
    EXPECT_EQ(copy.status(), device.status());
    EXPECT_EQ(copy.year(), 2028);
    ASSERT_EQ(copy.authServers().size(), 1u);
    EXPECT_EQ(copy.authServers()[0].deviceServerKey, device.authServers()[0].deviceServerKey);
    // Saving again gives back the same bytes, so a restore followed by a save loses nothing.
    EXPECT_EQ(copy.saveState(), state);
    // The restored device is the same device to the server.
    EXPECT_EQ(accessDevice(server, copy, reg.wrappedKey, pinBlock("2468"), Today).failedStep, 0);
}

TEST_F(DeviceModelTest, MalformedStateIsRefusedAndChangesNothing)
{
    DeviceModel device(makeSetup(14, "d", std::string("1")), prov);
    const Bytes good = device.saveState();
    // Copies the good state with one byte replaced, so each case hits one field: magic at offset
    // 0, version at 4, registration state at 11, wrong PIN count at 13, allowed tries at 14,
    // server count at 149.
    auto changed = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    const struct {
        const char *what;
        Bytes state;
    } cases[] = {
        {"empty", {}},
        {"truncated", Bytes(good.begin(), good.end() - 1)},
        {"one byte more", [&] { Bytes b = good; b.push_back(0); return b; }()},
        {"bad magic", changed(0, 'X')},
        {"unknown version", changed(4, 2)},
        {"registration state 3", changed(11, 3)},
        {"no tries allowed", changed(14, 0)},
        {"more wrong PINs than tries", changed(13, 200)},
        {"server count without entries", changed(149, 1)},
    };
    // Every refusal must leave the device exactly as before, checked by its saved bytes. So
    // restoreState checks the whole input before it changes anything.
    for (const auto &c : cases) {
        EXPECT_FALSE(device.restoreState(c.state)) << c.what;
        EXPECT_EQ(device.saveState(), good) << c.what;
    }
}

TEST_F(DeviceModelTest, SetupOutOfRangeIsRejected)
{
    // The name may take at most 64 bytes and the PIN at most 16. One byte more makes the
    // constructor throw std::invalid_argument.
    EXPECT_THROW(DeviceModel(makeSetup(1, std::string(65, 'n'), std::nullopt), prov), std::invalid_argument);
    EXPECT_THROW(DeviceModel(makeSetup(1, "n", std::string(17, '1')), prov), std::invalid_argument);
    DeviceModel longest(makeSetup(1, std::string(64, 'n'), std::string(16, '9')), prov);
    // A 64-byte name fills offsets 139 to 202 with no terminating zero, right up to the server
    // count at 203.
    EXPECT_EQ(infoRecordOf(longest)[139 + 63], 'n');
}

TEST_F(DeviceModelTest, WrongCurrentPinsInPinChangeBlockLikeWrongPinsAtAccess)
{
    DeviceModel device(makeSetup(15, "d", std::string("1")), prov);
    setDeviceDate(device, Today);
    TestServer server(prov, 0x88, "111111", Today);
    const Registration reg = registerDevice(server, device, pinBlock("5678"));
    ASSERT_EQ(reg.run.failedStep, 0);
    // Each PIN change with a wrong current PIN fails at step 2. After maxTries of them the device
    // is blocked, and its PIN block still holds the PIN from registration.
    for (int i = 0; i < device.maxTries(); ++i)
        EXPECT_EQ(changePin(server, device, reg.wrappedKey, pinBlock("0000"), pinBlock("1")).failedStep, 2);
    EXPECT_TRUE(device.isBlocked());
    EXPECT_EQ(device.pinBlock(), pinBlock("5678"));
}

} // namespace
