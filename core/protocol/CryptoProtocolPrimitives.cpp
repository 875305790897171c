/*
 * These are the cryptographic building blocks of the protocols. Each key derivation and MAC first
 * builds its input by concatenating ids, dates, nonces and payloads into a fixed stack buffer
 * through Concat, then hashes it with protocolDigest or with HMAC. Payloads use the cipher in CFB
 * mode with an IV. Stored device keys are wrapped and unwrapped with ECB and no IV. Buffers and
 * cipher or hash contexts that held keys or PINs are wiped before returning. The file also has a
 * constant-time compare, record digests over date, PIN and payload, decimal digit generation, and
 * a test for an all-0xFF PIN block.
 */
#include "CryptoProtocolPrimitives.h"

#include "GostCipher.h"
#include "GostGenerate.h"
#include "GostHash.h"
#include "GostHmac.h"
#include "GostWipe.h"

#include <cstring>

namespace Vorlen::Core::AuthenticationServer {

namespace {

// Largest MAC input: ids and nonces (28 bytes), the 196-byte payload of 0xff300013 and the
// 32 encrypted key bytes of 0xff300012.
constexpr std::size_t MacInputCapacity = 320;

// Appends to a fixed buffer; the callers' sizes are constant and below the capacity.
struct Concat {
    // Points at the caller's stack buffer; a Concat owns no memory.
    std::uint8_t *buf;
    std::size_t capacity;
    std::size_t length = 0;

    void bytes(const std::uint8_t *p, std::size_t n)
    {
        // A null pointer or zero length appends nothing, which is how macServerReply leaves out an
        // absent payload. A chunk that would pass the capacity is also dropped whole.
        if (n == 0 || p == nullptr || length + n > capacity)
            return;
        std::memcpy(buf + length, p, n);
        length += n;
    }
    void u32(std::uint32_t v)
    {
        std::uint8_t b[4];
        putU32(b, v);
        bytes(b, 4);
    }
    void u16(std::uint16_t v)
    {
        std::uint8_t b[2];
        putU16(b, v);
        bytes(b, 2);
    }
};

// The MAC is always 32 bytes and covers only the bytes appended so far.
void macOver(const std::uint8_t *key, const Concat &c, std::uint8_t *mac)
{
    gostHmac(key, c.buf, c.length, mac, 32);
}

// One cipher pass in place with the protocol's tables: op over data under key, started from
// iv when the mode takes one (null for ECB). The key schedule is wiped afterwards.
using CipherPass = void (*)(GostCipherContext &, std::uint8_t *, std::size_t);

// The key schedule lives in a local context and is wiped after the single pass, so no state
// carries over between calls.
void runProtocolCipher(const std::uint8_t *key, const std::uint8_t *iv, std::uint8_t *data,
                       std::size_t length, CipherPass op)
{
    GostCipherContext ctx;
    gostCipherInit(ctx, key, ProtocolSboxes);
    if (iv != nullptr)
        gostCipherLoadIv(ctx, iv);
    op(ctx, data, length);
    gostCipherWipe(ctx);
}

} // namespace

// Two digests are produced, one per direction. With x (reset and re-registration) each input is 94
// bytes: 32 + 32 key bytes, 6 date bytes, two 4-byte ids and 16 bytes of x. Without x it is 78.
void deriveProtocolKeys(ProtocolKeyKind kind, const std::uint8_t *first, const std::uint8_t *second,
                        ProtocolDate date, std::uint32_t serverId, std::uint32_t deviceId,
                        const std::uint8_t *x, std::uint8_t *outboundKey, std::uint8_t *inboundKey)
{
    const bool withX = kind == ProtocolKeyKind::Reset || kind == ProtocolKeyKind::Reregistration;
    // Access and reset swap the two keys for the inbound direction; the registrations do not.
    const bool swapped = kind == ProtocolKeyKind::Access || kind == ProtocolKeyKind::Reset;
    std::uint8_t buf[94];

    for (int direction = 0; direction < 2; ++direction) {
        const bool inbound = direction == 1;
        Concat c{buf, sizeof buf};
        // The inbound digest differs from the outbound one through the id order. For access and
        // reset it also differs through the swapped key order.
        if (inbound && swapped) {
            c.bytes(second, 32);
            c.bytes(first, 32);
        } else {
            c.bytes(first, 32);
            c.bytes(second, 32);
        }
        c.u16(date.day);
        c.u16(date.month);
        c.u16(date.year);
        // Outbound puts the server id before x and the device id after it; inbound reverses them.
        c.u32(inbound ? deviceId : serverId);
        if (withX)
            c.bytes(x, 16);
        c.u32(inbound ? serverId : deviceId);
        protocolDigest(c.buf, c.length, inbound ? inboundKey : outboundKey);
    }
    gostWipe(buf, sizeof buf);
}

// The input is 40 bytes (32-byte server key, server id, device id). Each device id therefore gets
// its own key under one server key.
void deriveDeviceServerKey(const std::uint8_t *serverKey, std::uint32_t serverId,
                           std::uint32_t deviceId, std::uint8_t *kd)
{
    std::uint8_t buf[40];
    Concat c{buf, sizeof buf};
    c.bytes(serverKey, 32);
    c.u32(serverId);
    c.u32(deviceId);
    protocolDigest(c.buf, c.length, kd);
    gostWipe(buf, sizeof buf);
}

// 20 bytes of input: id, server id, device id, and the 8-byte server nonce.
void macServerFirst(const std::uint8_t *ko, std::uint32_t id, std::uint32_t serverId,
                    std::uint32_t deviceId, const std::uint8_t *serverNonce, std::uint8_t *mac)
{
    std::uint8_t buf[MacInputCapacity];
    Concat c{buf, sizeof buf};
    c.u32(id);
    c.u32(serverId);
    c.u32(deviceId);
    c.bytes(serverNonce, 8);
    macOver(ko, c, mac);
}

// The device's MAC orders device id before server id and device nonce before server nonce, the
// reverse of the server's MACs. A message cannot be accepted as the other direction's even under
// equal keys.
void macDevice(const std::uint8_t *ki, std::uint32_t id, std::uint32_t deviceId,
               std::uint32_t serverId, const std::uint8_t *deviceNonce,
               const std::uint8_t *serverNonce, const std::uint8_t *payload,
               std::size_t payloadLength, std::uint8_t *mac)
{
    std::uint8_t buf[MacInputCapacity];
    Concat c{buf, sizeof buf};
    c.u32(id);
    c.u32(deviceId);
    c.u32(serverId);
    c.bytes(deviceNonce, 8);
    c.bytes(serverNonce, 8);
    c.bytes(payload, payloadLength);
    macOver(ki, c, mac);
}

// 28 fixed bytes followed by the server's payload, then the device's. The largest case (28 + 196 +
// 32 = 256) stays within MacInputCapacity.
void macServerReply(const std::uint8_t *ko, std::uint32_t id, std::uint32_t serverId,
                    std::uint32_t deviceId, const std::uint8_t *serverNonce,
                    const std::uint8_t *deviceNonce, const std::uint8_t *ownPayload,
                    std::size_t ownLength, const std::uint8_t *devicePayload,
                    std::size_t deviceLength, std::uint8_t *mac)
{
    std::uint8_t buf[MacInputCapacity];
    Concat c{buf, sizeof buf};
    c.u32(id);
    c.u32(serverId);
    c.u32(deviceId);
    c.bytes(serverNonce, 8);
    c.bytes(deviceNonce, 8);
    c.bytes(ownPayload, ownLength);
    c.bytes(devicePayload, deviceLength);
    macOver(ko, c, mac);
}

// Every byte is compared with no early exit, so the time taken does not depend on where the first
// difference lies. A length of 0 returns true.
bool constantTimeEqual(const std::uint8_t *a, const std::uint8_t *b, std::size_t length)
{
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < length; ++i)
        diff |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

void payloadEncrypt(const std::uint8_t *key, const std::uint8_t *iv, std::uint8_t *data, std::size_t length)
{
    runProtocolCipher(key, iv, data, length, gostCfbEncrypt);
}

void payloadDecrypt(const std::uint8_t *key, const std::uint8_t *iv, std::uint8_t *data, std::size_t length)
{
    runProtocolCipher(key, iv, data, length, gostCfbDecrypt);
}

// memmove copes with `in` and `out` overlapping or being the same buffer. The key is then
// encrypted in place in ECB.
void wrapKey(const std::uint8_t *wrappingKey, const std::uint8_t *in, std::uint8_t *out)
{
    if (out != in)
        std::memmove(out, in, 32);
    runProtocolCipher(wrappingKey, nullptr, out, 32, gostEcbEncrypt);
}

void unwrapKey(const std::uint8_t *wrappingKey, const std::uint8_t *in, std::uint8_t *out)
{
    if (out != in)
        std::memmove(out, in, 32);
    runProtocolCipher(wrappingKey, nullptr, out, 32, gostEcbDecrypt);
}

void recordDigest(ProtocolDate date, const std::uint8_t *pinBlock, const std::uint8_t *payload,
                  std::size_t length, std::uint8_t *digest)
{
    // 22-byte head: year, month and day as 16-bit values, in this order, unlike the day-month-year
    // of key derivation, then the 16-byte PIN block.
    std::uint8_t head[22];
    putU16(head, date.year);
    putU16(head + 2, date.month);
    putU16(head + 4, date.day);
    std::memcpy(head + 6, pinBlock, 16);
    GostHashContext ctx;
    gostHashInit(ctx, ProtocolSboxes);
    gostHashUpdate(ctx, head, sizeof head);
    if (length > 0)
        gostHashUpdate(ctx, payload, length);
    gostHashFinal(ctx, digest);
    gostHashWipe(ctx);
    gostWipe(head, sizeof head);
}

void generateDigits(std::uint8_t *rndState, std::uint8_t *out, std::size_t count)
{
    gostGenerate(rndState, out, count);
    // Each random byte becomes one ASCII digit, its value modulo 10; for example, 123 gives '3'.
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>('0' + out[i] % 10);
}

// The AND of the 16 bytes stays 0xFF only when every byte is 0xFF. A single 0xFE byte makes it
// 0xFE, and the result is false.
bool isUnsetPinBlock(const std::uint8_t *block)
{
    std::uint8_t all = 0xFF;
    for (std::size_t i = 0; i < 16; ++i)
        all &= block[i];
    return all == 0xFF;
}

} // namespace Vorlen::Core::AuthenticationServer
