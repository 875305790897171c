/*
 * Helpers behind each server step: output sizing, request digests, run-key derivation from a
 * stored device key, writing the server's first and reply messages, checking device messages,
 * ordering, and the verdict layout. They share run state only through the context.
 * writeServerFirst draws serverNonce and clears deviceNonce, peerId and the last payload.
 * checkDeviceMessage on a first answer stores deviceNonce and peerId. writeServerReply records the
 * payload that the closing message's MAC must cover. Each writer stores lastMessageId, which
 * after() compares so that a step runs only at its place in the sequence.
 */
#include "CryptoProtocolInternal.h"

#include "GostGenerate.h"
#include "GostHash.h"
#include "GostSboxes.h"
#include "GostWipe.h"

#include <cstring>

namespace Vorlen::Core::AuthenticationServer::Detail {

// A null output is a size query: it reports `size` and success, and stops the step before it reads
// input or touches the context.
bool prepareOutput(std::size_t size, const std::uint8_t *output, std::size_t &outputLength, int &rc)
{
    if (output == nullptr) {
        outputLength = size;
        rc = CryptoResultOk;
        return false;
    }
    if (outputLength < size) {
        rc = CryptoResultIllegalParam;
        return false;
    }
    return true;
}

// Only day, month and year are narrowed to 16 bits each; any other field of the time is ignored.
ProtocolDate contextDate(const CryptoProtocolContext_ &ctx)
{
    ProtocolDate d;
    d.day = static_cast<std::uint16_t>(ctx.time.day);
    d.month = static_cast<std::uint16_t>(ctx.time.month);
    d.year = static_cast<std::uint16_t>(ctx.time.year);
    return d;
}

// The hash input is a 20-byte head (4-byte id, 16-byte PIN block) followed by `length` bytes of
// fields. The head copy is wiped because it holds the PIN.
void requestDigest(std::uint32_t id, const std::uint8_t *pinBlock, const std::uint8_t *fields,
                   std::size_t length, std::uint8_t *digest)
{
    std::uint8_t head[4 + SizePinBlock];
    putU32(head, id);
    std::memcpy(head + 4, pinBlock, SizePinBlock);
    GostHashContext h;
    gostHashInit(h, ProtocolSboxes);
    gostHashUpdate(h, head, sizeof head);
    gostHashUpdate(h, fields, length);
    gostHashFinal(h, digest);
    gostHashWipe(h);
    gostWipe(head, sizeof head);
}

// Reads 32 bytes at wrappedKey and unwraps them with ctx.wrappingKey. This must run before
// writeServerFirst, which MACs with ctx.outboundKey.
void deriveStoredKeyRunKeys(CryptoProtocolContext_ &ctx, ProtocolKeyKind kind, std::uint32_t deviceId,
                            const std::uint8_t *wrappedKey, const std::uint8_t *x)
{
    std::uint8_t v[SizeKey];
    std::uint8_t kd[SizeKey];
    unwrapKey(ctx.wrappingKey, wrappedKey, v);
    deriveDeviceServerKey(ctx.serverKey, ctx.serverId, deviceId, kd);
    deriveProtocolKeys(kind, kd, v, contextDate(ctx), ctx.serverId, deviceId, x, ctx.outboundKey,
                       ctx.inboundKey);
    gostWipe(v, sizeof v);
    gostWipe(kd, sizeof kd);
}

void writeServerFirst(CryptoProtocolContext_ &ctx, std::uint32_t id, std::uint32_t deviceId,
                      std::uint8_t *output, std::size_t &outputLength)
{
    // A fresh nonce each run advances ctx.rndState. The zeroed device nonce and null payload keep
    // values from an earlier run in the same context out of this run's MACs.
    gostGenerate(ctx.rndState, ctx.serverNonce, SizeNonce);
    std::memset(ctx.deviceNonce, 0, SizeNonce);
    ctx.peerId = deviceId;
    ctx.lastPayload = nullptr;
    ctx.lastPayloadLength = 0;
    putU32(output, id);
    putU32(output + 4, ctx.serverId);
    std::memcpy(output + 8, ctx.serverNonce, SizeNonce);
    macServerFirst(ctx.outboundKey, id, ctx.serverId, deviceId, ctx.serverNonce, output + 16);
    outputLength = SizeServerNonce;
    ctx.lastMessageId = id;
}

void writeServerReply(CryptoProtocolContext_ &ctx, std::uint32_t id, std::size_t length,
                      const std::uint8_t *devicePayload, std::size_t deviceLength,
                      std::uint8_t *output, std::size_t &outputLength)
{
    // The reply always takes its payload from ctx.payload, so lastPayload points into the context,
    // and copying the context mid-run would leave that pointer aimed at the old copy.
    const std::uint8_t *payload = length > 0 ? ctx.payload : nullptr;
    putU32(output, id);
    putU32(output + 4, ctx.serverId);
    if (payload != nullptr)
        std::memcpy(output + 8, payload, length);
    macServerReply(ctx.outboundKey, id, ctx.serverId, ctx.peerId, ctx.serverNonce, ctx.deviceNonce, payload,
                   length, devicePayload, deviceLength, output + 8 + length);
    // With length 0 this is 8 + 32 = 40 bytes, the confirmation size; with a payload, the MAC sits
    // right after it.
    outputLength = 8 + length + SizeMac;
    ctx.lastPayload = payload;
    ctx.lastPayloadLength = length;
    ctx.lastMessageId = id;
}

bool checkDeviceMessage(CryptoProtocolContext_ &ctx, std::uint32_t id, const std::uint8_t *input,
                        std::size_t inputLength, bool withNonce, std::size_t payloadLength)
{
    // For example, a first answer with no payload has 16 field bytes and needs at least 48 bytes.
    // A closing message has 8 and needs 40. The MAC is read at input + fields.
    const std::size_t fields = 8 + (withNonce ? std::size_t{SizeNonce} : std::size_t{0}) + payloadLength;
    if (input == nullptr || inputLength < fields + SizeMac)
        return false;
    const std::uint32_t deviceId = getU32(input + 4);
    // A first answer's MAC covers its own nonce and payload. A closing message's MAC covers what
    // the server recorded instead: the stored device nonce and the server's last payload.
    const std::uint8_t *deviceNonce = withNonce ? input + 8 : ctx.deviceNonce;
    const std::uint8_t *payload = withNonce ? input + 16 : ctx.lastPayload;
    const std::size_t length = withNonce ? payloadLength : ctx.lastPayloadLength;
    std::uint8_t mac[SizeMac];
    macDevice(ctx.inboundKey, id, deviceId, ctx.serverId, deviceNonce, ctx.serverNonce,
              payload, length, mac);
    // The device id at bytes 4..7 is inside the MAC, so it is trusted only after this comparison.
    // On a mismatch the context stays unchanged.
    if (!constantTimeEqual(mac, input + fields, SizeMac))
        return false;
    ctx.peerId = deviceId;
    if (withNonce)
        std::memcpy(ctx.deviceNonce, input + 8, SizeNonce);
    return true;
}

bool after(const CryptoProtocolContext_ &ctx, std::uint32_t id, std::uint32_t orId)
{
    // An orId of 0 means there is no alternative; only an exact match of the last produced id
    // passes.
    return ctx.lastMessageId == id || (orId != 0 && ctx.lastMessageId == orId);
}

// Layout: bytes 0..3 id, byte 4 flag, bytes 5..8 device id.
void writeVerdict(std::uint32_t id, bool ok, std::uint32_t deviceId, std::uint8_t *output)
{
    putU32(output, id);
    output[4] = ok ? 1 : 0;
    putU32(output + 5, ok ? deviceId : 0);
}

} // namespace Vorlen::Core::AuthenticationServer::Detail
