// The messages on the wire, recomputed field by field from the GOST primitives alone (not
// from the engine's own helpers, which the device emulator shares): key derivations, the
// four MAC rules, payload encryption, request and record digests.
#include "ProtocolRunner.h"

#include "GostCipher.h"
#include "GostHash.h"
#include "GostHmac.h"

#include <gtest/gtest.h>

using namespace VorlenTest;
using Vorlen::Emulator::DeviceModel;
using Vorlen::Emulator::DeviceSetup;

namespace {

// Day, month and year. Every key derivation checked in this file mixes in this date.
constexpr AS::ProtocolDate Today{3, 2, 2027};

// Little-endian four-byte encoding, as used for ids in the messages and key inputs; 0x12345678
// gives 78 56 34 12.
Bytes u32(std::uint32_t v)
{
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// Little-endian two-byte encoding, used for the date fields.
Bytes u16(std::uint16_t v)
{
    return {std::uint8_t(v), std::uint8_t(v >> 8)};
}

// Copies n bytes from offset at; the range must lie inside b.
Bytes slice(const Bytes &b, std::size_t at, std::size_t n)
{
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Joins any mix of vectors and arrays in argument order with a fold expression. Every digest and
// MAC input below is built with it.
template <typename... T>
Bytes cat(const T &...parts)
{
    Bytes out;
    (out.insert(out.end(), std::begin(parts), std::end(parts)), ...);
    return out;
}

// The 32-byte protocol digest of the whole buffer. The session keys and Kd are such digests of
// joined inputs.
Bytes hash(const Bytes &data)
{
    Bytes d(32);
    AS::protocolDigest(data.data(), data.size(), d.data());
    return d;
}

// The 32-byte HMAC of data under a 32-byte key, the MAC each message ends with.
Bytes mac(const Bytes &key, const Bytes &data)
{
    Bytes m(32);
    AS::gostHmac(key.data(), data.data(), data.size(), m.data(), m.size());
    return m;
}

// CFB decryption with the protocol's S-boxes under key and an 8-byte IV; in these messages the IV
// is the sender's nonce.
Bytes cfbDecrypt(const Bytes &key, const Bytes &iv, Bytes data)
{
    AS::GostCipherContext ctx;
    AS::gostCipherInit(ctx, key.data(), AS::ProtocolSboxes);
    AS::gostCipherLoadIv(ctx, iv.data());
    AS::gostCfbDecrypt(ctx, data.data(), data.size());
    return data;
}

// ECB decryption, used here only for the wrapped key in the registration result.
Bytes ecbDecrypt(const Bytes &key, Bytes data)
{
    AS::GostCipherContext ctx;
    AS::gostCipherInit(ctx, key.data(), AS::ProtocolSboxes);
    AS::gostEcbDecrypt(ctx, data.data(), data.size());
    return data;
}

template <std::size_t N>
Bytes bytes(const std::array<std::uint8_t, N> &a)
{
    return Bytes(a.begin(), a.end());
}

Bytes bytes(const std::uint8_t *p, std::size_t n)
{
    return Bytes(p, p + n);
}

// Six bytes: day, then month, then year. The device record digests take year first instead.
const Bytes Date = cat(u16(Today.day), u16(Today.month), u16(Today.year));

// The built-in values with a distinct value for every key, so that a mixed-up key shows.
Vorlen::Platform::ProvisioningValues distinctProvisioning()
{
    // Starts from the defaults so every other value stays; only the two registration masters and
    // the wrapping key are replaced.
    Vorlen::Platform::ProvisioningValues prov = Vorlen::Platform::defaultProvisioning();
    for (int i = 0; i < 32; ++i) {
        // Three separate ranges (0..31, 0x80..0x9F, 0xC0..0xDF), so no two of the keys share a
        // byte at the same position.
        prov.registrationMasterA[i] = static_cast<std::uint8_t>(i);
        prov.registrationMasterB[i] = static_cast<std::uint8_t>(0x80 + i);
        prov.wrappingKey[i] = static_cast<std::uint8_t>(0xC0 ^ i);
    }
    return prov;
}

// Keeps named copies of the inputs the derivations use: the masters A and B and the encoded server
// and device ids.
class Wire : public ::testing::Test {
protected:
    Wire()
        : prov(distinctProvisioning())
        , server(prov, 0x12345678, "246810", Today)
        , device(setup(), prov)
        , A(bytes(prov.registrationMasterA))
        , B(bytes(prov.registrationMasterB))
        , sid(u32(0x12345678))
        , did(u32(0x9ABCDEF0))
    {
        setDeviceDate(device, Today);
    }

    static DeviceSetup setup()
    {
        DeviceSetup s;
        s.serial = 0x9ABCDEF0;
        s.pin = "1357";
        return s;
    }

    // Kd: the digest of the server key, the server id and the device id, so it differs per server
    // and per device.
    Bytes kd() const { return hash(cat(bytes(server.ctx.serverKey, 32), sid, did)); }

    Vorlen::Platform::ProvisioningValues prov;
    TestServer server;
    DeviceModel device;
    Bytes A, B, sid, did;
};

TEST_F(Wire, PrimaryRegistrationMessages)
{
    // A 64-byte description with three letters followed by zero fill.
    std::uint8_t description[64] = {'U', 'S', 'B'};
    const Block16 pin = pinBlock("1357");
    server.newRun();
    // The request comes from the engine's own builder; only its digest at 72..103 is recomputed.
    const Bytes request = buildRequest([&](std::uint8_t *out, std::size_t &len) {
        return AS::buildRegistrationRequest(0x9ABCDEF0, description, server.pin.data(), pin.data(), out, len);
    });
    // id, device id, description, digest, PIN block
    EXPECT_EQ(slice(request, 72, 32),
              hash(cat(u32(0xff300010), bytes(server.pin), did, bytes(description, 64), bytes(pin))));
    // Runs the three server steps against the device, recording every message sent and received.
    const RunResult run = runProtocol(server, device, request, AS::registrationStep1, AS::registrationStep2,
                                      AS::registrationStep3);
    ASSERT_EQ(run.failedStep, 0);

    // Registration keys come from both masters and the date. The outbound key puts the server id
    // before the device id and the inbound key the reverse, so a key used in the wrong direction
    // fails the MAC.
    const Bytes ko = hash(cat(A, B, Date, sid, did));
    const Bytes ki = hash(cat(A, B, Date, did, sid));

    // First server message: id and server id in 0..7, server nonce sn in 8..15, and a MAC in
    // 16..47 over the id, both ids and sn.
    const Bytes &m11 = run.sent[0];
    const Bytes sn = slice(m11, 8, 8);
    EXPECT_EQ(slice(m11, 0, 8), cat(u32(0xff300011), sid));
    EXPECT_EQ(slice(m11, 16, 32), mac(ko, cat(u32(0xff300011), sid, did, sn)));

    // Device reply: its nonce dn at 8..15, the device key at 16..47 encrypted under ki with dn as
    // IV, and a MAC at 48..79 over both nonces and that ciphertext.
    const Bytes &m12 = run.received[0];
    const Bytes dn = slice(m12, 8, 8);
    const Bytes encKey = slice(m12, 16, 32);
    EXPECT_EQ(slice(m12, 48, 32), mac(ki, cat(u32(0xff300012), did, sid, dn, sn, encKey)));
    EXPECT_EQ(cfbDecrypt(ki, dn, encKey), bytes(device.deviceKey()));

    const Bytes &m13 = run.sent[1];
    // A 196-byte encrypted payload at 8..203 and a MAC at 204..235, 236 bytes in all. The MAC also
    // covers the device's encrypted key from the previous message.
    const Bytes payload = slice(m13, 8, 196);
    EXPECT_EQ(slice(m13, 204, 32), mac(ko, cat(u32(0xff300013), sid, did, sn, dn, payload, encKey)));
    // Decrypted payload: server id 0..3, server description 4..67, Kd 68..99, device description
    // 100..163, PIN block 164..179, registration code 180..195.
    const Bytes plain = cfbDecrypt(ko, sn, payload);
    EXPECT_EQ(slice(plain, 0, 4), sid);
    EXPECT_EQ(slice(plain, 4, 64), bytes(server.ctx.serverDescription, 64));
    EXPECT_EQ(slice(plain, 68, 32), kd());
    EXPECT_EQ(slice(plain, 100, 64), bytes(description, 64));
    EXPECT_EQ(slice(plain, 164, 16), bytes(pin));

    const Bytes &m14 = run.received[1];
    // The device's final confirmation is a MAC only, over both nonces and the server's encrypted
    // payload.
    EXPECT_EQ(slice(m14, 8, 32), mac(ki, cat(u32(0xff300014), did, sid, dn, sn, payload)));

    // Result: the device key under the wrapping key (ECB), the PIN block and the code.
    EXPECT_EQ(ecbDecrypt(bytes(prov.wrappingKey), slice(run.output, 9, 32)), bytes(device.deviceKey()));
    // The code at result offsets 57..72 is the one the server sent inside the payload.
    EXPECT_EQ(slice(run.output, 57, 16), slice(plain, 180, 16));
}

TEST_F(Wire, AccessMessagesAndRecordDigests)
{
    const Registration reg = registerDevice(server, device, pinBlock("1357"));
    ASSERT_EQ(reg.run.failedStep, 0);
    // Once registered, the access keys mix Kd and the device key v instead of the masters; v comes
    // first in the inbound key.
    const Bytes v = bytes(device.deviceKey());
    const Bytes ko = hash(cat(kd(), v, Date, sid, did));
    const Bytes ki = hash(cat(v, kd(), Date, did, sid));

    // Through the device's frames directly, to see the record digests.
    server.newRun();
    const Bytes request = buildRequest([&](std::uint8_t *out, std::size_t &len) {
        return AS::buildAccessRequest(0x9ABCDEF0, reg.wrappedKey.data(), out, len);
    });
    // The access request carries the wrapped key at bytes 8..39.
    EXPECT_EQ(slice(request, 8, 32), bytes(reg.wrappedKey));
    Bytes m2(48);
    std::size_t len = m2.size();
    // accessStep1 writes the 48-byte nonce message; len goes in as the buffer size.
    ASSERT_EQ(AS::accessStep1(server.ctx, request.data(), request.size(), m2.data(), len), 0);
    const Bytes sn = slice(m2, 8, 8);
    EXPECT_EQ(slice(m2, 16, 32), mac(ko, cat(u32(0xff300002), sid, did, sn)));

    const Bytes pin = bytes(pinBlock("1357"));
    // Record digests take the date with the year first, unlike Date.
    const Bytes yearFirst = cat(u16(Today.year), u16(Today.month), u16(Today.day));
    // A device frame is three head bytes, the message, and a digest over the year-first date, the
    // PIN block and the message. The answer carries the same kind of digest over its own message.
    const Bytes record = cat(Bytes{8, 80, 0}, m2, hash(cat(yearFirst, pin, m2)));
    const Bytes answer = device.handleFrame(record);
    // 3 + 48 + 32 = 83 bytes.
    ASSERT_EQ(answer.size(), 83u) << "head, 48-byte message, 32-byte digest";
    EXPECT_EQ(slice(answer, 0, 3), (Bytes{8, 80, 0}));
    const Bytes m3 = slice(answer, 3, 48);
    EXPECT_EQ(slice(answer, 51, 32), hash(cat(yearFirst, pin, m3)));
    // The device nonce dn. The device's MAC puts the device id first, then sn after dn.
    const Bytes dn = slice(m3, 8, 8);
    EXPECT_EQ(slice(m3, 16, 32), mac(ki, cat(u32(0xff300003), did, sid, dn, sn)));

    Bytes m4(40);
    len = m4.size();
    // The server's confirmation is a MAC over both nonces, sent in a 40-byte message.
    ASSERT_EQ(AS::accessStep2(server.ctx, m3.data(), m3.size(), m4.data(), len), 0);
    EXPECT_EQ(slice(m4, 8, 32), mac(ko, cat(u32(0xff300004), sid, did, sn, dn)));
    const Bytes answer2 = device.handleFrame(cat(Bytes{8, 72, 0}, m4, hash(cat(yearFirst, pin, m4))));
    // 3 + 40 + 32 = 75 bytes; the device's last message is a MAC only.
    ASSERT_EQ(answer2.size(), 75u);
    const Bytes m5 = slice(answer2, 3, 40);
    EXPECT_EQ(slice(m5, 8, 32), mac(ki, cat(u32(0xff300005), did, sid, dn, sn)));
}

TEST_F(Wire, KeysWithXForResetPinChangeAndReregistration)
{
    const Registration reg = registerDevice(server, device, pinBlock("1357"));
    ASSERT_EQ(reg.run.failedStep, 0);
    const Bytes v = bytes(device.deviceKey());
    // The registration code, the extra input X for reset and reregistration.
    const Bytes code = bytes(reg.code);

    {
        server.newRun();
        const Bytes request = buildRequest([&](std::uint8_t *out, std::size_t &len) {
            return AS::buildResetRequest(0x9ABCDEF0, reg.code.data(), reg.wrappedKey.data(), server.pin.data(),
                                         out, len);
        });
        // The reset request digest covers the message id, the server PIN, the device id, the code
        // and the wrapped key.
        EXPECT_EQ(slice(request, 56, 32),
                  hash(cat(u32(0xff300020), bytes(server.pin), did, code, bytes(reg.wrappedKey))));
        Bytes m21(48);
        std::size_t len = m21.size();
        // Only step 1 runs; the server's keys are already set after it, and the inbound key is
        // checked directly on the context.
        ASSERT_EQ(AS::resetStep1(server.ctx, request.data(), request.size(), m21.data(), len), 0);
        // With X, the derivation inserts it between the two ids: Kd, v, date, sid, X, did
        // outbound, and v, Kd, date, did, X, sid inbound.
        const Bytes ko = hash(cat(kd(), v, Date, sid, code, did));
        EXPECT_EQ(slice(m21, 16, 32), mac(ko, cat(u32(0xff300021), sid, did, slice(m21, 8, 8))));
        EXPECT_EQ(bytes(server.ctx.inboundKey, 32), hash(cat(v, kd(), Date, did, code, sid)));
    }
    {
        const Block16 current = pinBlock("1357");
        const Block16 next = pinBlock("8642");
        const RunResult run = changePin(server, device, reg.wrappedKey, current, next);
        ASSERT_EQ(run.failedStep, 0);
        // For a PIN change, X is the current PIN block.
        const Bytes x = bytes(current);
        const Bytes ko = hash(cat(kd(), v, Date, sid, x, did));
        const Bytes ki = hash(cat(v, kd(), Date, did, x, sid));
        const Bytes sn = slice(run.sent[0], 8, 8);
        const Bytes dn = slice(run.received[0], 8, 8);
        const Bytes &m43 = run.sent[1];
        // The new 16-byte block at 8..23 is encrypted under ko with sn as IV. The MAC at 24..55
        // covers it along with both nonces.
        EXPECT_EQ(cfbDecrypt(ko, sn, slice(m43, 8, 16)), bytes(next));
        EXPECT_EQ(slice(m43, 24, 32), mac(ko, cat(u32(0xff300043), sid, did, sn, dn, slice(m43, 8, 16))));
        // The device's confirmation MACs the same ciphertext under ki.
        EXPECT_EQ(slice(run.received[1], 8, 32), mac(ki, cat(u32(0xff300044), did, sid, dn, sn, slice(m43, 8, 16))));
    }
    {
        // Reregistration goes back to the masters, with the code as X and this second server's id.
        TestServer second(prov, 0x0BADF00D, "135790", Today, 0x29);
        const RunResult run = reregisterDevice(second, device, reg.code);
        ASSERT_EQ(run.failedStep, 0);
        const Bytes sid2 = u32(0x0BADF00D);
        const Bytes ko = hash(cat(A, B, Date, sid2, code, did));
        const Bytes ki = hash(cat(A, B, Date, did, code, sid2));
        const Bytes sn = slice(run.sent[0], 8, 8);
        const Bytes &m32 = run.received[0];
        const Bytes dn = slice(m32, 8, 8);
        // The device sends its 64-byte name and 32-byte key encrypted as one 96-byte payload at
        // 16..111.
        const Bytes devicePayload = cfbDecrypt(ki, dn, slice(m32, 16, 96));
        EXPECT_EQ(slice(devicePayload, 0, 64), bytes(device.name()));
        EXPECT_EQ(slice(devicePayload, 64, 32), v);
        const Bytes &m33 = run.sent[1];
        // The server's 96-byte payload holds its description and a Kd derived from its own server
        // key and id, so each server holds its own Kd for the device.
        const Bytes serverPayload = cfbDecrypt(ko, sn, slice(m33, 8, 96));
        EXPECT_EQ(slice(serverPayload, 0, 64), bytes(second.ctx.serverDescription, 64));
        EXPECT_EQ(slice(serverPayload, 64, 32), hash(cat(bytes(second.ctx.serverKey, 32), sid2, did)));
        // The MAC covers both encrypted payloads, the server's first.
        EXPECT_EQ(slice(m33, 104, 32),
                  mac(ko, cat(u32(0xff300033), sid2, did, sn, dn, slice(m33, 8, 96), slice(m32, 16, 96))));
    }
}

} // namespace
