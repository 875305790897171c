// How the server steps fail: wrong codes and PINs, tampered, replayed and out-of-order
// device messages, mismatched dates, request digests made with another server PIN, and
// malformed input of every size. A failing step returns its code, writes nothing (verdicts
// aside) and never reads or writes past a buffer.
#include "ProtocolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace VorlenTest;
using Vorlen::Emulator::DeviceModel;
using Vorlen::Emulator::DeviceSetup;
using Vorlen::Emulator::ModelFault;

namespace {

// Two consecutive days; a device moved to the later one no longer agrees with the servers.
constexpr AS::ProtocolDate Today{16, 12, 2026};
constexpr AS::ProtocolDate Tomorrow{17, 12, 2026};

enum class Protocol { Access, Registration, Reregistration, Reset, PinChange };

// Used only to label failing expectations; the final return covers values outside the enum.
const char *name(Protocol p)
{
    switch (p) {
    case Protocol::Access: return "access";
    case Protocol::Registration: return "registration";
    case Protocol::Reregistration: return "re-registration";
    case Protocol::Reset: return "reset";
    case Protocol::PinChange: return "PIN change";
    }
    return "";
}

// A server and a device registered with it (or a fresh device for primary registration).
struct Scenario {
    // Both devices share one serial and PIN; only registered goes through registration here, and
    // fresh stays unregistered for the Registration protocol.
    Scenario()
        : prov(Vorlen::Platform::defaultProvisioning())
        , server(prov, 0x0A0B0C0D, "777777", Today)
        , other(prov, 0x01010101, "123456", Today, 0x33)
    {
        DeviceSetup s;
        s.serial = 0x00C0FFEE;
        s.pin = "1234";
        registered = std::make_unique<DeviceModel>(s, prov);
        fresh = std::make_unique<DeviceModel>(s, prov);
        // Both devices start on the servers' day, so date checks pass unless a test moves one.
        setDeviceDate(*registered, Today);
        setDeviceDate(*fresh, Today);
        reg = registerDevice(server, *registered, pinBlock("1234"));
        // A failedStep of 0 is what the later runs depend on, since they use reg's wrapped key,
        // code and PIN.
        EXPECT_EQ(reg.run.failedStep, 0);
    }

    // serverPin replaces the server PIN in the request for every protocol but Access, which
    // ignores it; tamper goes to the runner unchanged.
    RunResult run(Protocol p, const Tamper &tamper = {}, const Block16 *serverPin = nullptr)
    {
        switch (p) {
        case Protocol::Access:
            return accessDevice(server, *registered, reg.wrappedKey, reg.pin, Today, tamper);
        case Protocol::Registration: {
            std::uint8_t desc[64] = {};
            server.newRun();
            const Block16 &pin = serverPin ? *serverPin : server.pin;
            // The registration request carries the fresh device's serial, 64 zero bytes for desc
            // and the chosen PIN; buildRequest calls the lambda with an output buffer and its
            // length.
            const Bytes request = buildRequest([&](std::uint8_t *out, std::size_t &len) {
                return AS::buildRegistrationRequest(fresh->serial(), desc, pin.data(), unsetBlock().data(), out,
                                                    len);
            });
            return runProtocol(server, *fresh, request, AS::registrationStep1, AS::registrationStep2,
                               AS::registrationStep3, tamper);
        }
        case Protocol::Reregistration:
            // Re-registration takes the registered device to the second server, using the
            // registration code issued by the first.
            return reregisterDevice(other, *registered, reg.code, tamper, serverPin);
        case Protocol::Reset:
            return resetDevice(server, *registered, reg.wrappedKey, reg.code, tamper, serverPin);
        case Protocol::PinChange:
            return changePin(server, *registered, reg.wrappedKey, reg.pin, pinBlock("5555"), tamper, serverPin);
        }
        // Reached only for a value outside the enum.
        return {};
    }

    Vorlen::Platform::ProvisioningValues prov;
    TestServer server;
    TestServer other;
    std::unique_ptr<DeviceModel> registered;
    std::unique_ptr<DeviceModel> fresh;
    Registration reg;
};

// Inherits Scenario, so every test starts with its own servers and a device already registered.
class Failures : public ::testing::Test, public Scenario {
};

struct TamperCase {
    Protocol protocol;
    int step;        // server step that receives the tampered device message
    int expectedRc;
};

TEST_F(Failures, TamperedDeviceMacFailsTheStepThatChecksIt)
{
    // Failure codes by protocol: 3 AuthentificationFailed for access, 6 RegistrationFailed, 7
    // ReRegistrationFailed, and 4 ResetTerminate for both reset and PIN change, as the result
    // texts test lists them.
    const TamperCase cases[] = {
        {Protocol::Access, 2, 3},         {Protocol::Access, 3, 3},
        {Protocol::Registration, 2, 6},   {Protocol::Registration, 3, 6},
        {Protocol::Reregistration, 2, 7}, {Protocol::Reregistration, 3, 7},
        {Protocol::Reset, 2, 4},          {Protocol::Reset, 3, 4},
        {Protocol::PinChange, 2, 4},      {Protocol::PinChange, 3, 4},
    };
    for (const TamperCase &c : cases) {
        Scenario fixture; // fresh devices and servers for every row
        // Flipping the low bit of the last byte changes the 32-byte MAC that fills the end of the
        // device message.
        const RunResult r = fixture.run(c.protocol, [&](int step, Bytes &message) {
            if (step == c.step)
                message[message.size() - 1] ^= 0x01;
        });
        EXPECT_EQ(r.failedStep, c.step) << name(c.protocol) << " step " << c.step;
        EXPECT_EQ(r.rc, c.expectedRc) << name(c.protocol) << " step " << c.step;
        // Only a failing closing step returns a verdict or result to inspect; step 2 and an empty
        // output are skipped.
        if (c.step == 3 && !r.output.empty()) {
            // Verdicts and results carry flag 0 and no device id or secrets.
            const std::size_t flag = c.protocol == Protocol::Reregistration ? 0 : 4;
            EXPECT_EQ(r.output[flag], 0) << name(c.protocol);
            EXPECT_TRUE(std::all_of(r.output.begin() + static_cast<std::ptrdiff_t>(flag) + 1, r.output.end(),
                                    [](std::uint8_t b) { return b == 0; }))
                << name(c.protocol);
        }
    }
}

TEST_F(Failures, DeviceFaultBadMacFailsEveryProtocolAtTheDevicesFirstAnswer)
{
    const std::pair<Protocol, int> cases[] = {
        {Protocol::Registration, 6}, {Protocol::Reregistration, 7}, {Protocol::Reset, 4}, {Protocol::PinChange, 4}};
    for (const auto &[protocol, rc] : cases) {
        Scenario fixture;
        // Both devices get the BadMac setting because Registration runs on fresh and the other
        // protocols on registered.
        fixture.registered->setFault(ModelFault::BadMac);
        fixture.fresh->setFault(ModelFault::BadMac);
        const RunResult r = fixture.run(protocol);
        EXPECT_EQ(r.failedStep, 2) << name(protocol);
        EXPECT_EQ(r.rc, rc) << name(protocol);
    }
    // Access is checked apart with its own code 3; it runs on the registered device only.
    Scenario fixture;
    fixture.registered->setFault(ModelFault::BadMac);
    const RunResult r = fixture.run(Protocol::Access);
    EXPECT_EQ(r.failedStep, 2);
    EXPECT_EQ(r.rc, 3);
}

TEST_F(Failures, WrongRegistrationCodeOrCurrentPinFailsAtTheDevicesFirstAnswer)
{
    const Block16 wrongCode = pinBlock("0000000000000000");
    {
        // All three blocks run on the same fixture, so the failed reset must leave the
        // registration in place for the next two.
        const RunResult r = resetDevice(server, *registered, reg.wrappedKey, wrongCode);
        EXPECT_EQ(r.failedStep, 2);
        EXPECT_EQ(r.rc, 4);
        EXPECT_STREQ(AS::cryptoResultText(r.rc), "ResetTerminate.");
        EXPECT_EQ(registered->authServers().size(), 1u) << "device keeps its registration";
    }
    {
        const RunResult r = reregisterDevice(other, *registered, wrongCode);
        EXPECT_EQ(r.failedStep, 2);
        EXPECT_EQ(r.rc, 7);
        EXPECT_EQ(registered->authServers().size(), 1u);
    }
    {
        // 9999 is not the registered PIN 1234, so the device refuses it, keeps its PIN block and
        // counts one wrong try.
        const RunResult r = changePin(server, *registered, reg.wrappedKey, pinBlock("9999"), pinBlock("5555"));
        EXPECT_EQ(r.failedStep, 2);
        EXPECT_EQ(r.rc, 4);
        EXPECT_EQ(registered->pinBlock(), reg.pin);
        EXPECT_EQ(registered->wrongPinCount(), 1) << "a wrong current PIN counts a try";
    }
}

TEST_F(Failures, RequestDigestMadeWithAnotherServerPinFailsTheFirstStep)
{
    const Block16 otherPin = pinBlock("000000");
    const std::pair<Protocol, int> cases[] = {
        {Protocol::Registration, 6}, {Protocol::Reregistration, 7}, {Protocol::Reset, 4}, {Protocol::PinChange, 4}};
    for (const auto &[protocol, rc] : cases) {
        std::uint8_t before[32];
        // The lambda picks the server that answers this protocol, other for re-registration, and
        // snapshots its generator state after newRun.
        const RunResult r = [&] {
            // The step must leave the generator state alone when it refuses the request.
            TestServer &s = protocol == Protocol::Reregistration ? other : server;
            s.newRun();
            std::memcpy(before, s.ctx.rndState, 32);
            RunResult out = run(protocol, {}, &otherPin);
            EXPECT_EQ(0, std::memcmp(before, s.ctx.rndState, 32)) << name(protocol);
            return out;
        }();
        EXPECT_EQ(r.failedStep, 1) << name(protocol);
        EXPECT_EQ(r.rc, rc) << name(protocol);
        // A first step that refuses the request sends nothing to the device.
        EXPECT_TRUE(r.sent.empty()) << name(protocol);
    }
}

TEST_F(Failures, ServerAndDeviceOnDifferentDatesFail)
{
    // Only the fresh device moves; the registered one stays on the servers' day until the access
    // run below.
    setDeviceDate(*fresh, Tomorrow);
    const RunResult registration = run(Protocol::Registration);
    EXPECT_EQ(registration.failedStep, 2);
    EXPECT_EQ(registration.rc, 6);

    // During access the device's record digest already differs: the worker stops, and the
    // device counts a wrong try.
    setDeviceDate(*registered, Tomorrow);
    const RunResult access = run(Protocol::Access);
    EXPECT_EQ(access.failedStep, -1);
    EXPECT_EQ(registered->wrongPinCount(), 1);

    // Without record digests the mismatch shows at the device's first answer.
    const RunResult reset = run(Protocol::Reset);
    EXPECT_EQ(reset.failedStep, 2);
    EXPECT_EQ(reset.rc, 4);
}

TEST_F(Failures, ReplayedClosingMessageWithAnEarlierDeviceNonceFails)
{
    // Run access by hand: two device nonce answers, then the closing message made for the
    // first one.
    server.newRun();
    const Bytes request = buildRequest([&](std::uint8_t *out, std::size_t &len) {
        return AS::buildAccessRequest(registered->serial(), reg.wrappedKey.data(), out, len);
    });
    AccessOptions access{true, reg.pin, Today};
    // Runs one server step into a 64-byte output, stores its code in rc and trims the result to
    // the length the step reports.
    auto step = [&](AS::CryptoStep f, const Bytes &in, int &rc) {
        Bytes out(64);
        std::size_t len = out.size();
        rc = f(server.ctx, in.data(), in.size(), out.data(), len);
        out.resize(len);
        return out;
    };
    int rc = 0;
    int failure = 0;
    const Bytes m2 = step(AS::accessStep1, request, rc);
    ASSERT_EQ(rc, 0);
    // Messages are named by their order: m2 from step 1, m3 the device's nonce answer, m4 from
    // step 2, m5 the device's closing message.
    const Bytes m3first = exchange(*registered, m2, access, failure);
    const Bytes m4first = step(AS::accessStep2, m3first, rc);
    ASSERT_EQ(rc, 0);
    const Bytes m5first = exchange(*registered, m4first, access, failure);
    ASSERT_EQ(failure, 0);

    // The device answers the same m2 again; bytes 8 to 15 carry its nonce, which must differ from
    // the first answer.
    const Bytes m3second = exchange(*registered, m2, access, failure);
    ASSERT_NE(0, std::memcmp(m3first.data() + 8, m3second.data() + 8, 8)) << "new device nonce";
    // Step 2 accepts the second answer, so the server now holds the second device nonce, not the
    // one m5first was made for.
    step(AS::accessStep2, m3second, rc);
    ASSERT_EQ(rc, 0);

    const Bytes verdict = step(AS::accessStep3, m5first, rc);
    EXPECT_EQ(rc, 3);
    EXPECT_STREQ(AS::cryptoResultText(rc), "AuthentificationFailed.");
    ASSERT_EQ(verdict.size(), AS::SizeVerdict);
    EXPECT_EQ(verdict[4], 0);
    // A failed verdict carries flag 0 at byte 4 and a zero 32-bit value after it.
    EXPECT_EQ(AS::getU32(verdict.data() + 5), 0u);
}

// Fresh context, messages forged with the all-zero keys such a context holds, and steps
// called out of their order: every one fails with its protocol's code.
TEST_F(Failures, StepsRefuseMessagesOutOfOrder)
{
    struct Case {
        AS::CryptoStep step;
        std::uint32_t id;
        std::size_t size;
        bool nonce;
        std::size_t payload;
        int rc;
    };
    const Case cases[] = {
        {AS::accessStep2, AS::MsgAccessDeviceNonce, 48, true, 0, 3},
        {AS::accessStep3, AS::MsgAccessDeviceConfirm, 40, false, 0, 3},
        {AS::registrationStep2, AS::MsgRegistrationDeviceKey, 80, true, 32, 6},
        {AS::registrationStep3, AS::MsgRegistrationDeviceConfirm, 40, false, 0, 6},
        {AS::reregistrationStep2, AS::MsgReregistrationDeviceData, 144, true, 96, 7},
        {AS::reregistrationStep3, AS::MsgReregistrationDeviceConfirm, 40, false, 0, 7},
        {AS::resetStep2, AS::MsgResetDeviceNonce, 48, true, 0, 4},
        {AS::resetStep3, AS::MsgResetDeviceConfirm, 40, false, 0, 4},
        {AS::pinChangeStep2, AS::MsgPinChangeDeviceNonce, 48, true, 0, 4},
        {AS::pinChangeStep3, AS::MsgPinChangeDeviceConfirm, 40, false, 0, 4},
    };
    for (const Case &c : cases) {
        // Value-initialised, so keys, nonces and server id are all zero, which the MAC below
        // relies on.
        AS::CryptoProtocolContext_ ctx{};
        Bytes message(c.size, 0);
        AS::putU32(message.data(), c.id);
        // 7 stands as the device serial, at byte 4 and in the MAC.
        AS::putU32(message.data() + 4, 7);
        // Nonce answers carry the device nonce at bytes 8 to 15 and their payload from 16, and
        // each message ends with a 32-byte MAC: 80 bytes with 32 of payload put it at 48.
        const std::size_t macAt = c.nonce ? 16 + c.payload : 8;
        // The MAC is computed with exactly the keys, server id 0 and nonces this context holds.
        AS::macDevice(ctx.inboundKey, c.id, 7, 0, c.nonce ? message.data() + 8 : ctx.deviceNonce,
                      ctx.serverNonce, c.nonce ? message.data() + 16 : nullptr, c.nonce ? c.payload : 0,
                      message.data() + macAt);
        Bytes out(300, 0xAB);
        std::size_t len = out.size();
        EXPECT_EQ(c.step(ctx, message.data(), message.size(), out.data(), len), c.rc) << std::hex << c.id;
    }

    // The closing step straight after the first step (the nonce answer skipped).
    server.newRun();
    const Bytes request = buildRequest([&](std::uint8_t *out, std::size_t &len) {
        return AS::buildResetRequest(registered->serial(), reg.code.data(), reg.wrappedKey.data(),
                                     server.pin.data(), out, len);
    });
    Bytes out(64);
    std::size_t len = out.size();
    // Step 1 succeeds, so the server holds its keys and nonce, but no device nonce answer has
    // reached it.
    ASSERT_EQ(AS::resetStep1(server.ctx, request.data(), request.size(), out.data(), len), 0);
    Bytes closing(40, 0);
    AS::putU32(closing.data(), AS::MsgResetDeviceConfirm);
    AS::putU32(closing.data() + 4, registered->serial());
    // The closing MAC uses the server's own inbound key, id and both nonce fields as they stand
    // after step 1.
    AS::macDevice(server.ctx.inboundKey, AS::MsgResetDeviceConfirm, registered->serial(), server.ctx.serverId,
                  server.ctx.deviceNonce, server.ctx.serverNonce, nullptr, 0, closing.data() + 8);
    len = out.size();
    EXPECT_EQ(AS::resetStep3(server.ctx, closing.data(), closing.size(), out.data(), len), 4)
        << "a closing message with the right keys but no nonce exchange";
}

// Every step, in the state where it expects its message, on input of every length from
// nothing to a little more than the message, and on garbage: the result is the step's
// failure code, the output buffer beyond the step's own size is never touched, and nothing
// crashes (the inputs are exact-size heap blocks, so a sanitizer build sees any over-read).
TEST_F(Failures, MalformedInputOfEveryLength)
{
    struct Case {
        Protocol protocol;
        int step;
        AS::CryptoStep function;
        std::size_t inputSize;
        int rc;
        bool verdict; // writes a flag-0 output on failure
    };
    const Case cases[] = {
        {Protocol::Access, 2, AS::accessStep2, 48, 3, false},
        {Protocol::Access, 3, AS::accessStep3, 40, 3, true},
        {Protocol::Registration, 2, AS::registrationStep2, 80, 6, false},
        {Protocol::Registration, 3, AS::registrationStep3, 40, 6, true},
        {Protocol::Reregistration, 2, AS::reregistrationStep2, 144, 7, false},
        {Protocol::Reregistration, 3, AS::reregistrationStep3, 40, 7, true},
        {Protocol::Reset, 2, AS::resetStep2, 48, 4, false},
        {Protocol::Reset, 3, AS::resetStep3, 40, 4, true},
        {Protocol::PinChange, 2, AS::pinChangeStep2, 48, 4, false},
        {Protocol::PinChange, 3, AS::pinChangeStep3, 40, 4, true},
    };
    for (const Case &c : cases) {
        // The server's context at the moment the device message reaches the step.
        Scenario scenario;
        // Re-registration runs against the second server, so that is the context to capture.
        TestServer &s = c.protocol == Protocol::Reregistration ? scenario.other : scenario.server;
        AS::CryptoProtocolContext_ ready{};
        bool captured = false;
        // The tamper callback sees each message before its step receives it, so the copy is the
        // context that step starts from.
        scenario.run(c.protocol, [&](int step, Bytes &) {
            if (step == c.step) {
                ready = s.ctx;
                captured = true;
            }
        });
        ASSERT_TRUE(captured) << name(c.protocol);
        // Lengths from 0 to the message size plus 8, each filled first with 0x00 and then with
        // 0xFF.
        for (std::size_t n = 0; n <= c.inputSize + 8; ++n) {
            for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
                AS::CryptoProtocolContext_ ctx = ready;
                std::size_t need = 0;
                // A null output asks only for the size; need then holds the step's output size.
                c.function(ctx, nullptr, 0, nullptr, need);
                std::vector<std::uint8_t> input(n, fill);
                // Sixteen bytes of 0xAB beyond need catch any write past the step's own output.
                std::vector<std::uint8_t> out(need + 16, 0xAB);
                std::size_t len = need;
                // A zero length is sent with a null input pointer.
                const int rc = c.function(ctx, n ? input.data() : nullptr, n, out.data(), len);
                EXPECT_EQ(rc, c.rc) << name(c.protocol) << " step " << c.step << " length " << n;
                EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(need), out.end(),
                                        [](std::uint8_t b) { return b == 0xAB; }))
                    << name(c.protocol) << " wrote past its output";
                // Steps that give no verdict must leave even the first need bytes untouched.
                if (!c.verdict) {
                    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xAB; }))
                        << name(c.protocol) << " wrote output on failure";
                }
            }
        }
    }

    // First steps on short or absent requests: IllegalParam, nothing written.
    const std::pair<AS::CryptoStep, std::size_t> firstSteps[] = {
        {AS::accessStep1, 72}, {AS::registrationStep1, 120}, {AS::reregistrationStep1, 36},
        {AS::resetStep1, 88}, {AS::pinChangeStep1, 104}};
    for (const auto &[step, size] : firstSteps) {
        AS::CryptoProtocolContext_ ctx = server.ctx;
        // The access request is cut by 33 bytes, the others by 1; the null input is then tried
        // with the full size.
        std::vector<std::uint8_t> input(size - (step == AS::accessStep1 ? 33 : 1), 0x5A);
        Bytes out(64, 0xAB);
        std::size_t len = out.size();
        EXPECT_EQ(step(ctx, input.data(), input.size(), out.data(), len), AS::CryptoResultIllegalParam);
        EXPECT_EQ(step(ctx, nullptr, size, out.data(), len), AS::CryptoResultIllegalParam);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xAB; }));
    }
}

TEST_F(Failures, SizeQueriesAndShortOutputBuffers)
{
    struct Case {
        AS::CryptoStep step;
        std::size_t size;
    };
    const Case cases[] = {
        {AS::accessStep1, 48},          {AS::accessStep2, 40},          {AS::accessStep3, 9},
        {AS::registrationStep1, 48},    {AS::registrationStep2, 236},   {AS::registrationStep3, 73},
        {AS::reregistrationStep1, 48},  {AS::reregistrationStep2, 136}, {AS::reregistrationStep3, 97},
        {AS::resetStep1, 48},           {AS::resetStep2, 40},           {AS::resetStep3, 9},
        {AS::pinChangeStep1, 48},       {AS::pinChangeStep2, 56},       {AS::pinChangeStep3, 25},
    };
    const Bytes garbage(300, 0x42);
    for (const Case &c : cases) {
        // Snapshot to show that neither the size query nor the refused call changes the context.
        AS::CryptoProtocolContext_ before = server.ctx;
        std::size_t len = 12345;
        // A null output reports the step's size whatever len held and whatever the input, here 300
        // bytes of 0x42, and returns 0.
        EXPECT_EQ(c.step(server.ctx, garbage.data(), garbage.size(), nullptr, len), 0);
        EXPECT_EQ(len, c.size);
        // One byte short of that size is refused with IllegalParam and nothing is written.
        Bytes small(c.size - 1, 0xAB);
        len = small.size();
        EXPECT_EQ(c.step(server.ctx, garbage.data(), garbage.size(), small.data(), len),
                  AS::CryptoResultIllegalParam);
        EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](std::uint8_t b) { return b == 0xAB; }));
        EXPECT_EQ(0, std::memcmp(&before, &server.ctx, sizeof before)) << "context changed";
    }
    // Each builder with its request size; the access builder gets a null key pointer, which a size
    // query still accepts.
    const std::pair<std::function<int(std::uint8_t *, std::size_t &)>, std::size_t> builders[] = {
        {[](std::uint8_t *o, std::size_t &l) { return AS::buildAccessRequest(1, nullptr, o, l); }, 72},
        {[&](std::uint8_t *o, std::size_t &l) {
             return AS::buildRegistrationRequest(1, garbage.data(), garbage.data(), garbage.data(), o, l);
         }, 120},
        {[&](std::uint8_t *o, std::size_t &l) {
             return AS::buildReregistrationRequest(garbage.data(), 1, garbage.data(), o, l);
         }, 36},
        {[&](std::uint8_t *o, std::size_t &l) {
             return AS::buildResetRequest(1, garbage.data(), garbage.data(), garbage.data(), o, l);
         }, 88},
        {[&](std::uint8_t *o, std::size_t &l) {
             return AS::buildPinChangeRequest(1, garbage.data(), garbage.data(), garbage.data(), garbage.data(), o, l);
         }, 104},
    };
    for (const auto &[build, size] : builders) {
        std::size_t len = 0;
        // With a null output, len 0 still comes back as the full request size.
        EXPECT_EQ(build(nullptr, len), 0);
        EXPECT_EQ(len, size);
        Bytes small(size - 1);
        len = small.size();
        EXPECT_EQ(build(small.data(), len), AS::CryptoResultIllegalParam);
    }
}

TEST(CryptoResults, TextsAndErrorCodes)
{
    // Codes 0, 5 and -1 all fall to the generic text Failed. and error code 14.
    const struct {
        int code;
        const char *text;
        int error;
    } cases[] = {
        {1, "IllegalParam.", 12},  {2, "IllegalMessageID.", 7},    {3, "AuthentificationFailed.", 8},
        {4, "ResetTerminate.", 13}, {6, "RegistrationFailed.", 9}, {7, "ReRegistrationFailed.", 10},
        {8, "PinResetFailed.", 11}, {5, "Failed.", 14},            {0, "Failed.", 14},
        {-1, "Failed.", 14},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(AS::cryptoResultText(c.code), c.text) << c.code;
        EXPECT_EQ(AS::cryptoResultErrorCode(c.code), c.error) << c.code;
    }
}

TEST(CryptoResults, ResultReadersMapAFlagZeroToTheCompletionCode)
{
    // 97 bytes, the largest result size, serve every reader; each is given the size its step
    // returns: 25, 9, 73 and 97.
    std::uint8_t failed[97] = {};
    AS::putU32(failed, AS::MsgPinChangeResult);
    EXPECT_EQ(AS::readPinChangeResult(failed, 25, nullptr, nullptr), AS::CryptoResultPinResetFailed);
    // The buffer carries the PIN change result id, yet with flag 0 the verdict reader still
    // returns the code passed to it, 4.
    EXPECT_EQ(AS::readVerdict(failed, 9, AS::MsgResetVerdict, 4, nullptr), 4);
    AS::putU32(failed, AS::MsgRegistrationResult);
    // Flag 0 under the registration id gives 6, and the re-registration reader on the same buffer
    // gives 7.
    EXPECT_EQ(AS::readRegistrationResult(failed, 73, nullptr, nullptr, nullptr, nullptr), 6);
    EXPECT_EQ(AS::readReregistrationResult(failed, 97, nullptr, nullptr), 7);
    // A flag 1 under the wrong id or in a short buffer is no success either.
    failed[4] = 1;
    EXPECT_EQ(AS::readVerdict(failed, 9, AS::MsgAccessVerdict, 3, nullptr), 3);
    // With flag 1, 72 bytes, one short of the 73 the step writes, still give 6, and only the full
    // 73 returns 0.
    EXPECT_EQ(AS::readRegistrationResult(failed, 72, nullptr, nullptr, nullptr, nullptr), 6);
    EXPECT_EQ(AS::readRegistrationResult(failed, 73, nullptr, nullptr, nullptr, nullptr), 0);
}

} // namespace
