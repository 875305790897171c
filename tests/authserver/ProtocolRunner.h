// Test support: runs the server steps of the protocol engine against the emulated device,
// moving every message through the device's frame interface as the workers do (records
// with id byte 8; during access with the PIN-dependent record digest appended and checked).
#pragma once

#include "CryptoProtocol.h"
#include "CryptoProtocolPrimitives.h"
#include "DeviceModel.h"
#include "Provisioning.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace VorlenTest {

using Bytes = std::vector<std::uint8_t>;
using Block16 = std::array<std::uint8_t, 16>;
namespace AS = Vorlen::Core::AuthenticationServer;

// Unused bytes are 0xFF; text past 16 bytes is cut, and a 16-byte text leaves no 0xFF at all.
inline Block16 pinBlock(const std::string &text)
{
    Block16 b;
    b.fill(0xFF);
    std::memcpy(b.data(), text.data(), std::min<std::size_t>(text.size(), 16));
    return b;
}

// All 0xFF, the same block as pinBlock("").
inline Block16 unsetBlock()
{
    Block16 b;
    b.fill(0xFF);
    return b;
}

// All zero, unlike the 0xFF filling of an unset PIN.
inline Block16 noPinBlock()
{
    return Block16{};
}

inline Bytes toBytes(const std::uint8_t *p, std::size_t n)
{
    return Bytes(p, p + n);
}

// The workstation side of one run: a filled protocol context.
struct TestServer {
    // Value-initialized, so every field not set below starts zero.
    AS::CryptoProtocolContext_ ctx{};
    Vorlen::Platform::ProvisioningValues prov;
    Block16 pin;

    TestServer(const Vorlen::Platform::ProvisioningValues &values, std::uint32_t id, const std::string &serverPin,
               AS::ProtocolDate date, std::uint8_t keySeed = 0x11)
        : prov(values), pin(pinBlock(serverPin))
    {
        ctx.serverId = id;
        // Key and generator state come from keySeed, not from a random source, so runs repeat.
        // With 0x11 the key bytes are 0x11, 0x14, 0x17, ... and the state bytes are 0x51, 0x52,
        // ...; a different seed gives a different server.
        for (int i = 0; i < 32; ++i) {
            ctx.serverKey[i] = static_cast<std::uint8_t>(keySeed + 3 * i);
            ctx.rndState[i] = static_cast<std::uint8_t>(0x40 + keySeed + i);
        }
        std::memset(ctx.serverDescription, 0, 64);
        // The UTF-8 description with the decimal id fits the zeroed 64-byte field for any 32-bit
        // id.
        const std::string description = "Рабочая станция " + std::to_string(id);
        std::memcpy(ctx.serverDescription, description.data(), description.size());
        std::memcpy(ctx.serverPin, pin.data(), 16);
        // The provisioning master keys and the wrapping key are copied at 32 bytes each, so those
        // provisioning arrays must hold at least that many.
        std::memcpy(ctx.registrationMasterA, prov.registrationMasterA.data(), 32);
        std::memcpy(ctx.registrationMasterB, prov.registrationMasterB.data(), 32);
        std::memcpy(ctx.wrappingKey, prov.wrappingKey.data(), 32);
        // The date goes only into the context's time; the device gets its own date through
        // setDeviceDate.
        setDate(date);
    }

    void setDate(AS::ProtocolDate date)
    {
        ctx.time.day = date.day;
        ctx.time.month = date.month;
        ctx.time.year = date.year;
    }

    // A fresh run: the context's per-run fields cleared, the server's own fields and the
    // generator state kept (as a new context filled from the database would have them).
    void newRun()
    {
        // Rebuilt from zero rather than cleared field by field, so any context field not copied
        // below is reset as well.
        AS::CryptoProtocolContext_ fresh{};
        fresh.serverId = ctx.serverId;
        std::memcpy(fresh.serverKey, ctx.serverKey, 32);
        std::memcpy(fresh.rndState, ctx.rndState, 32);
        std::memcpy(fresh.serverDescription, ctx.serverDescription, 64);
        std::memcpy(fresh.serverPin, ctx.serverPin, 16);
        std::memcpy(fresh.registrationMasterA, ctx.registrationMasterA, 32);
        std::memcpy(fresh.registrationMasterB, ctx.registrationMasterB, 32);
        std::memcpy(fresh.wrappingKey, ctx.wrappingKey, 32);
        fresh.time = ctx.time;
        ctx = fresh;
    }
};

// Sends request 21 with the given date to the device.
inline void setDeviceDate(Vorlen::Emulator::DeviceModel &device, AS::ProtocolDate date)
{
    // Bytes 1 and 2 carry the 14-byte body length, low byte first, for 3 + 14 = 17 bytes; the body
    // bytes after the four written values stay zero.
    std::uint8_t frame[17] = {21, 14, 0};
    AS::putU16(frame + 3, date.year);
    AS::putU16(frame + 5, date.month);
    AS::putU16(frame + 7, date.day);
    AS::putU16(frame + 9, 10);
    // The device's answer is not read.
    device.handleFrame(frame, sizeof frame);
}

// Outcome of one run. failedStep: 0 = all three server steps succeeded; 1..3 = that server
// step failed with `rc`; -1 = during access the device's answer carried a record digest
// that does not match the user's PIN (the worker stops there); -2 = the device gave no
// answer or not a protocol record.
struct RunResult {
    int failedStep = 0;
    int rc = 0;
    Bytes output;             // output of the last step that ran
    std::vector<Bytes> sent;  // messages the server sent to the device
    std::vector<Bytes> received; // device messages given to the server steps
};

// Called with the step number (2 or 3) and the device message about to reach that step.
using Tamper = std::function<void(int step, Bytes &message)>;

// With access false, records go out and come back with no digest, as in registration, reset, PIN
// change and re-registration.
struct AccessOptions {
    bool access = false;
    Block16 userPin{};
    AS::ProtocolDate workerDate{};
};

inline Bytes exchange(Vorlen::Emulator::DeviceModel &device, const Bytes &message, const AccessOptions &access,
                      int &failure)
{
    Bytes payload = message;
    if (access.access) {
        // In access mode a 40-byte message becomes a 72-byte payload and a 75-byte frame of id 8.
        payload.resize(message.size() + 32);
        // The digest covers only the message, keyed by the worker's date and the user's PIN.
        AS::recordDigest(access.workerDate, access.userPin.data(), message.data(), message.size(),
                         payload.data() + message.size());
    }
    Bytes frame(3 + payload.size());
    frame[0] = 8;
    AS::putU16(frame.data() + 1, static_cast<std::uint16_t>(payload.size()));
    std::memcpy(frame.data() + 3, payload.data(), payload.size());
    const Bytes answer = device.handleFrame(frame);
    // Anything other than a record of id 8, an empty answer included, ends the run with -2.
    if (answer.size() < 3 || answer[0] != 8) {
        failure = -2;
        return {};
    }
    // The length is read low byte first, and any bytes after the stated length are dropped. The
    // answer holds at least 3 bytes here, so the subtraction below cannot wrap.
    const std::size_t length = answer[1] | (answer[2] << 8);
    if (length > answer.size() - 3) {
        failure = -2;
        return {};
    }
    Bytes reply(answer.begin() + 3, answer.begin() + 3 + static_cast<std::ptrdiff_t>(length));
    if (access.access) {
        // A reply too short to hold a digest counts as a digest mismatch (-1), not as a missing
        // answer.
        if (reply.size() < 32) {
            failure = -1;
            return {};
        }
        // The device's digest is checked with the same date and PIN over the reply without its
        // last 32 bytes; only the remaining bytes go on to the next step.
        const std::size_t n = reply.size() - 32;
        std::uint8_t digest[32];
        AS::recordDigest(access.workerDate, access.userPin.data(), reply.data(), n, digest);
        if (std::memcmp(digest, reply.data() + n, 32) != 0) {
            failure = -1;
            return {};
        }
        reply.resize(n);
    }
    return reply;
}

// Runs one protocol: the request through step 1, each output to the device and each answer
// to the next step.
inline RunResult runProtocol(TestServer &server, Vorlen::Emulator::DeviceModel &device, const Bytes &request,
                             AS::CryptoStep s1, AS::CryptoStep s2, AS::CryptoStep s3,
                             const Tamper &tamper = {}, const AccessOptions &access = {})
{
    // Step 1 takes the request, and steps 2 and 3 take the device's answers to the previous step's
    // output; step 3's output is kept in output but never sent.
    RunResult r;
    const AS::CryptoStep steps[3] = {s1, s2, s3};
    Bytes input = request;
    for (int i = 0; i < 3; ++i) {
        std::size_t size = 0;
        // The first call, with no buffer, only asks for the size; its return value is ignored, and
        // the second call's code decides the outcome.
        steps[i](server.ctx, input.data(), input.size(), nullptr, size);
        Bytes out(size);
        std::size_t length = out.size();
        r.rc = steps[i](server.ctx, input.data(), input.size(), out.data(), length);
        // The step may write less than it asked for, so the buffer is cut to the length it
        // reports.
        out.resize(length);
        // Overwritten at each step, so after a failure it holds the failing step's output.
        r.output = out;
        if (r.rc != 0) {
            r.failedStep = i + 1;
            return r;
        }
        if (i == 2)
            break;
        // Only the outputs of steps 1 and 2 are recorded, so sent holds at most two entries.
        r.sent.push_back(out);
        int failure = 0;
        input = exchange(device, out, access, failure);
        if (failure != 0) {
            r.failedStep = failure;
            return r;
        }
        // Tampering happens after the digest check, so the changed message reaches the server step
        // as if the device had sent it, and received records the changed bytes.
        if (tamper)
            tamper(i + 2, input);
        r.received.push_back(input);
    }
    return r;
}

// Two calls: the first, with a null buffer, sets size, and the second fills a buffer of that size.
inline Bytes buildRequest(const std::function<int(std::uint8_t *, std::size_t &)> &builder)
{
    std::size_t size = 0;
    builder(nullptr, size);
    Bytes out(size);
    builder(out.data(), size);
    return out;
}

// Outputs of a successful primary registration.
struct Registration {
    RunResult run;
    std::array<std::uint8_t, 32> wrappedKey{};
    Block16 pin{};
    Block16 code{};
};

inline Registration registerDevice(TestServer &server, Vorlen::Emulator::DeviceModel &device, const Block16 &pin,
                                   const std::string &description = "Флешка")
{
    // The description is cut to 64 bytes and zero-padded; one of exactly 64 bytes has no
    // terminating zero.
    std::uint8_t desc[64] = {};
    std::memcpy(desc, description.data(), std::min<std::size_t>(description.size(), 64));
    // newRun comes before the request is built, so each registration starts from a clean context.
    server.newRun();
    const Bytes request = buildRequest([&](std::uint8_t *out, std::size_t &len) {
        return AS::buildRegistrationRequest(device.serial(), desc, server.pin.data(), pin.data(), out, len);
    });
    Registration reg;
    reg.run = runProtocol(server, device, request, AS::registrationStep1, AS::registrationStep2,
                          AS::registrationStep3);
    // On failure wrappedKey, pin and code stay all zero.
    if (reg.run.failedStep == 0) {
        // Only the wrapped key, PIN and code are taken from the step-3 output.
        AS::readRegistrationResult(reg.run.output.data(), reg.run.output.size(), nullptr, reg.wrappedKey.data(),
                                   reg.pin.data(), reg.code.data());
    }
    return reg;
}

inline RunResult accessDevice(TestServer &server, Vorlen::Emulator::DeviceModel &device,
                              const std::array<std::uint8_t, 32> &storedKey, const Block16 &userPin,
                              AS::ProtocolDate workerDate, const Tamper &tamper = {})
{
    server.newRun();
    const Bytes request = buildRequest([&](std::uint8_t *out, std::size_t &len) {
        return AS::buildAccessRequest(device.serial(), storedKey.data(), out, len);
    });
    // Only access runs add the record digest, and the device's answer must carry one made from the
    // same PIN and date.
    AccessOptions access{true, userPin, workerDate};
    return runProtocol(server, device, request, AS::accessStep1, AS::accessStep2, AS::accessStep3, tamper,
                       access);
}

inline RunResult resetDevice(TestServer &server, Vorlen::Emulator::DeviceModel &device,
                             const std::array<std::uint8_t, 32> &storedKey, const Block16 &code,
                             const Tamper &tamper = {}, const Block16 *serverPin = nullptr)
{
    server.newRun();
    // serverPin lets a test send a server PIN other than the one the context holds; ctx.serverPin
    // itself is left unchanged.
    const Block16 &pin = serverPin ? *serverPin : server.pin;
    const Bytes request = buildRequest([&](std::uint8_t *out, std::size_t &len) {
        return AS::buildResetRequest(device.serial(), code.data(), storedKey.data(), pin.data(), out, len);
    });
    return runProtocol(server, device, request, AS::resetStep1, AS::resetStep2, AS::resetStep3, tamper);
}

inline RunResult changePin(TestServer &server, Vorlen::Emulator::DeviceModel &device,
                           const std::array<std::uint8_t, 32> &storedKey, const Block16 &current,
                           const Block16 &newPin, const Tamper &tamper = {}, const Block16 *serverPin = nullptr)
{
    server.newRun();
    // The same server PIN override as in resetDevice.
    const Block16 &pin = serverPin ? *serverPin : server.pin;
    const Bytes request = buildRequest([&](std::uint8_t *out, std::size_t &len) {
        return AS::buildPinChangeRequest(device.serial(), current.data(), storedKey.data(), pin.data(),
                                         newPin.data(), out, len);
    });
    return runProtocol(server, device, request, AS::pinChangeStep1, AS::pinChangeStep2, AS::pinChangeStep3,
                       tamper);
}

inline RunResult reregisterDevice(TestServer &server, Vorlen::Emulator::DeviceModel &device, const Block16 &code,
                                  const Tamper &tamper = {}, const Block16 *serverPin = nullptr)
{
    server.newRun();
    // Unlike reset and PIN change, this request carries no stored key, only the server PIN, the
    // serial and the code.
    const Block16 &pin = serverPin ? *serverPin : server.pin;
    const Bytes request = buildRequest([&](std::uint8_t *out, std::size_t &len) {
        return AS::buildReregistrationRequest(pin.data(), device.serial(), code.data(), out, len);
    });
    return runProtocol(server, device, request, AS::reregistrationStep1, AS::reregistrationStep2,
                       AS::reregistrationStep3, tamper);
}

} // namespace VorlenTest
