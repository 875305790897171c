// Primary registration and re-registration: the device and this server exchange their keys
// under keys derived from the two registration master values.
#include "CryptoProtocolInternal.h"

#include "GostWipe.h"

#include <cstring>

namespace Vorlen::Core::AuthenticationServer {

using namespace Detail;

namespace {

// Closing message of both registrations: MAC over the payload the server last sent. On
// failure the result is written with flag 0 and nothing else.
bool registrationClosing(CryptoProtocolContext_ &ctx, std::uint32_t serverDataId, std::uint32_t closingId,
                         const std::uint8_t *input, std::size_t inputLength)
{
    // The checks run in order and stop at the first failure, so the device message is only
    // examined once the run has passed the server-data step and a server payload is stored for its
    // MAC to cover.
    return after(ctx, serverDataId) && ctx.lastPayloadLength > 0
        && checkDeviceMessage(ctx, closingId, input, inputLength, false, 0);
}

} // namespace

// Checks a registration request's digest, keeps the device PIN block and description, derives this
// run's keys from the two registration master values, and answers with the server nonce message.
int registrationStep1(CryptoProtocolContext_ &ctx, const std::uint8_t *input, std::size_t inputLength,
                      std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    // The output buffer is checked before the input, so a short buffer is reported through rc even
    // when the request itself is bad.
    if (!prepareOutput(SizeServerNonce, output, outputLength, rc))
        return rc;
    // The fixed offsets below reach byte 120 (PIN block at 104, 16 bytes), so the request must be
    // at least that long.
    if (input == nullptr || inputLength < SizeRegistrationRequest)
        return CryptoResultIllegalParam;
    // id, device id (4), description (64), digest (32), device PIN block (16)
    const std::uint8_t *description = input + 8;
    // 72 = 8 + 64: the digest follows the description.
    const std::uint8_t *digest = input + 72;
    // 104 = 72 + 32: the PIN block follows the digest.
    const std::uint8_t *pin = input + 104;

    // The digest covers the request without its id and without itself: bytes 4..71 (device id and
    // description, 68 bytes), then bytes 104..119 (the PIN block), 84 bytes in all.
    std::uint8_t fields[4 + SizeDescription + SizePinBlock];
    std::memcpy(fields, input + 4, 4 + SizeDescription);
    std::memcpy(fields + 4 + SizeDescription, pin, SizePinBlock);
    std::uint8_t expected[32];
    // The request id and the server PIN enter the digest, so a request made without the server PIN
    // fails here.
    requestDigest(MsgRegistrationRequest, ctx.serverPin, fields, sizeof fields, expected);
    const bool ok = constantTimeEqual(expected, digest, 32);
    // The copy holds the PIN block and is wiped on both outcomes, before the early return.
    gostWipe(fields, sizeof fields);
    if (!ok)
        return CryptoResultRegistrationFailed;

    // Little-endian, as putU32 writes it.
    const std::uint32_t deviceId = getU32(input + 4);
    std::memcpy(ctx.devicePin, pin, SizePinBlock);
    // Sixteen 0xFF bytes mean no PIN was given: six digits overwrite bytes 0..5, and bytes 6..15
    // stay 0xFF, which is the PIN block layout.
    if (isUnsetPinBlock(ctx.devicePin))
        generateDigits(ctx.rndState, ctx.devicePin, 6);
    std::memcpy(ctx.deviceDescription, description, SizeDescription);
    // Registration keys take no X.
    deriveProtocolKeys(ProtocolKeyKind::Registration, ctx.registrationMasterA, ctx.registrationMasterB,
                       contextDate(ctx), ctx.serverId, deviceId, nullptr, ctx.outboundKey, ctx.inboundKey);
    writeServerFirst(ctx, MsgRegistrationServerNonce, deviceId, output, outputLength);
    return CryptoResultOk;
}

int registrationStep2(CryptoProtocolContext_ &ctx, const std::uint8_t *input, std::size_t inputLength,
                      std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    if (!prepareOutput(SizeRegistrationServerData, output, outputLength, rc))
        return rc;
    // id, device id, device nonce, encrypted device key (32), MAC
    if (!after(ctx, MsgRegistrationServerNonce, MsgRegistrationServerData)
        || !checkDeviceMessage(ctx, MsgRegistrationDeviceKey, input, inputLength, true, SizeKey))
        return CryptoResultRegistrationFailed;
    // 16 = id (4) + device id (4) + device nonce (8).
    const std::uint8_t *encryptedKey = input + 16;

    // The key is decrypted in a copy because the reply's MAC must cover the device's payload still
    // encrypted, as `encryptedKey` passes it below.
    std::memcpy(ctx.devicePayload, encryptedKey, SizeKey);
    // Inbound data uses the device nonce as IV; outbound data below uses the server nonce.
    payloadDecrypt(ctx.inboundKey, ctx.deviceNonce, ctx.devicePayload, SizeKey);

    // server id, server description, Kd, device description, device PIN block, code
    std::uint8_t *p = ctx.payload;
    // Layout: server id at 0, server description at 4, Kd at 68, device description at 100, PIN
    // block at 164, registration code at 180, ending at byte 196.
    putU32(p, ctx.serverId);
    std::memcpy(p + 4, ctx.serverDescription, SizeDescription);
    // Kd is derived for ctx.peerId, the device of this run.
    deriveDeviceServerKey(ctx.serverKey, ctx.serverId, ctx.peerId, p + 68);
    std::memcpy(p + 100, ctx.deviceDescription, SizeDescription);
    std::memcpy(p + 164, ctx.devicePin, SizePinBlock);
    // A fresh 16-digit code each run, kept in ctx for step 3 and later needed as X for
    // re-registration.
    generateDigits(ctx.rndState, ctx.registrationCode, SizePinBlock);
    std::memcpy(p + 180, ctx.registrationCode, SizePinBlock);
    payloadEncrypt(ctx.outboundKey, ctx.serverNonce, p, SizeRegistrationPayload);

    // The MAC covers this payload and the device's 32 encrypted key bytes.
    writeServerReply(ctx, MsgRegistrationServerData, SizeRegistrationPayload, encryptedKey, SizeKey, output,
                     outputLength);
    return CryptoResultOk;
}

int registrationStep3(CryptoProtocolContext_ &ctx, const std::uint8_t *input, std::size_t inputLength,
                      std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    if (!prepareOutput(SizeRegistrationResult, output, outputLength, rc))
        return rc;
    // The verdict is written whether or not the closing checks out.
    const bool ok = registrationClosing(ctx, MsgRegistrationServerData, MsgRegistrationDeviceConfirm,
                                        input, inputLength);
    // id, flag, device id, wrapped device key (32), PIN block (16), registration code (16)
    std::memset(output, 0, SizeRegistrationResult);
    // The buffer is zeroed first, so a failed verdict carries only id, flag 0 and device id. On
    // success the layout is: wrapped key at 9, PIN block at 41, code at 57.
    writeVerdict(MsgRegistrationResult, ok, ctx.peerId, output);
    outputLength = SizeRegistrationResult;
    if (!ok)
        return CryptoResultRegistrationFailed;
    // The decrypted device key leaves only wrapped under the wrapping key.
    wrapKey(ctx.wrappingKey, ctx.devicePayload, output + 9);
    std::memcpy(output + 41, ctx.devicePin, SizePinBlock);
    std::memcpy(output + 57, ctx.registrationCode, SizePinBlock);
    // Set only on success, after the output is complete.
    ctx.lastMessageId = MsgRegistrationResult;
    return CryptoResultOk;
}

int reregistrationStep1(CryptoProtocolContext_ &ctx, const std::uint8_t *input, std::size_t inputLength,
                        std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    if (!prepareOutput(SizeServerNonce, output, outputLength, rc))
        return rc;
    // Layout: server PIN block (16), device id at 16, registration code at 20, 36 bytes read.
    if (input == nullptr || inputLength < SizeReregistrationRequest)
        return CryptoResultIllegalParam;
    // server PIN block (16), device id, registration code (16)
    if (!constantTimeEqual(input, ctx.serverPin, SizePinBlock))
        return CryptoResultReregistrationFailed;
    const std::uint32_t deviceId = getU32(input + 16);
    // The registration code enters the keys as X, so a wrong code gives keys the device does not
    // share, and the device message fails its MAC check in step 2.
    deriveProtocolKeys(ProtocolKeyKind::Reregistration, ctx.registrationMasterA, ctx.registrationMasterB,
                       contextDate(ctx), ctx.serverId, deviceId, input + 20, ctx.outboundKey,
                       ctx.inboundKey);
    writeServerFirst(ctx, MsgReregistrationServerNonce, deviceId, output, outputLength);
    return CryptoResultOk;
}

int reregistrationStep2(CryptoProtocolContext_ &ctx, const std::uint8_t *input, std::size_t inputLength,
                        std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    if (!prepareOutput(SizeReregistrationServerData, output, outputLength, rc))
        return rc;
    // id, device id, device nonce, encrypted (device description 64, device key 32), MAC
    if (!after(ctx, MsgReregistrationServerNonce, MsgReregistrationServerData)
        || !checkDeviceMessage(ctx, MsgReregistrationDeviceData, input, inputLength, true,
                               SizeReregistrationPayload))
        return CryptoResultReregistrationFailed;
    // The same offset of 16 as in registration; the payload is 64 description bytes, then the
    // 32-byte device key.
    const std::uint8_t *devicePayload = input + 16;
    // The input stays encrypted for the reply's MAC, and the copy is decrypted.
    std::memcpy(ctx.devicePayload, devicePayload, SizeReregistrationPayload);
    payloadDecrypt(ctx.inboundKey, ctx.deviceNonce, ctx.devicePayload, SizeReregistrationPayload);

    std::uint8_t *p = ctx.payload;
    std::memcpy(p, ctx.serverDescription, SizeDescription);
    // The server payload is the server description, then Kd, matching the device payload's size.
    deriveDeviceServerKey(ctx.serverKey, ctx.serverId, ctx.peerId, p + SizeDescription);
    payloadEncrypt(ctx.outboundKey, ctx.serverNonce, p, SizeReregistrationPayload);

    writeServerReply(ctx, MsgReregistrationServerData, SizeReregistrationPayload, devicePayload,
                     SizeReregistrationPayload, output, outputLength);
    return CryptoResultOk;
}

int reregistrationStep3(CryptoProtocolContext_ &ctx, const std::uint8_t *input, std::size_t inputLength,
                        std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    if (!prepareOutput(SizeReregistrationResult, output, outputLength, rc))
        return rc;
    const bool ok = registrationClosing(ctx, MsgReregistrationServerData, MsgReregistrationDeviceConfirm,
                                        input, inputLength);
    // flag, device description (64), wrapped device key (32)
    std::memset(output, 0, SizeReregistrationResult);
    // The length is set before the failure check, so a failure still returns the full zeroed
    // result with flag 0.
    outputLength = SizeReregistrationResult;
    if (!ok)
        return CryptoResultReregistrationFailed;
    output[0] = 1;
    // The device description at 1, then its wrapped key at 65.
    std::memcpy(output + 1, ctx.devicePayload, SizeDescription);
    wrapKey(ctx.wrappingKey, ctx.devicePayload + SizeDescription, output + 1 + SizeDescription);
    ctx.lastMessageId = MsgReregistrationDeviceConfirm;
    return CryptoResultOk;
}

} // namespace Vorlen::Core::AuthenticationServer
