// Reset (removes the device's registration with this server) and PIN change (also the
// unlocking of a blocked device): both prove the server's knowledge of the device key and
// of a PIN block the device already knows (X).
#include "CryptoProtocolInternal.h"

#include "GostWipe.h"

#include <cstring>

namespace Vorlen::Core::AuthenticationServer {

using namespace Detail;

namespace {

// Common first step: checks the digest over `digestFields` (the request after its id up to
// the digest, then `trailer`), derives the keys from the stored device key and X.
bool resetKeys(CryptoProtocolContext_ &ctx, std::uint32_t requestId, const std::uint8_t *input,
               const std::uint8_t *trailer, std::size_t trailerLength)
{
    // id, device id (4), X (16), stored v_key (32), digest (32) [, trailer]
    std::uint8_t fields[4 + SizePinBlock + SizeKey + SizePinBlock];
    const std::size_t head = 4 + SizePinBlock + SizeKey;
    std::memcpy(fields, input + 4, head);
    if (trailerLength > 0)
        std::memcpy(fields + head, trailer, trailerLength);
    std::uint8_t expected[32];
    requestDigest(requestId, ctx.serverPin, fields, head + trailerLength, expected);
    const bool ok = constantTimeEqual(expected, input + 56, 32);
    gostWipe(fields, sizeof fields);
    if (!ok)
        return false;

    deriveStoredKeyRunKeys(ctx, ProtocolKeyKind::Reset, getU32(input + 4), input + 24, input + 8);
    return true;
}

} // namespace

int resetStep1(CryptoProtocolContext_ &ctx, const std::uint8_t *input, std::size_t inputLength,
               std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    if (!prepareOutput(SizeServerNonce, output, outputLength, rc))
        return rc;
    if (input == nullptr || inputLength < SizeResetRequest)
        return CryptoResultIllegalParam;
    if (!resetKeys(ctx, MsgResetRequest, input, nullptr, 0))
        return CryptoResultResetTerminate;
    writeServerFirst(ctx, MsgResetServerNonce, getU32(input + 4), output, outputLength);
    return CryptoResultOk;
}

int resetStep2(CryptoProtocolContext_ &ctx, const std::uint8_t *input, std::size_t inputLength,
               std::uint8_t *output, std::size_t &outputLength)
{
    return nonceExchange(ctx, MsgResetServerNonce, MsgResetDeviceNonce, MsgResetServerConfirm,
                         CryptoResultResetTerminate, input, inputLength, output, outputLength);
}

int resetStep3(CryptoProtocolContext_ &ctx, const std::uint8_t *input, std::size_t inputLength,
               std::uint8_t *output, std::size_t &outputLength)
{
    return closingVerdict(ctx, MsgResetServerConfirm, MsgResetDeviceConfirm, MsgResetVerdict,
                          CryptoResultResetTerminate, input, inputLength, output, outputLength);
}

int pinChangeStep1(CryptoProtocolContext_ &ctx, const std::uint8_t *input, std::size_t inputLength,
                   std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    if (!prepareOutput(SizeServerNonce, output, outputLength, rc))
        return rc;
    if (input == nullptr || inputLength < SizePinChangeRequest)
        return CryptoResultIllegalParam;
    const std::uint8_t *newPin = input + 88;
    if (!resetKeys(ctx, MsgPinChangeRequest, input, newPin, SizePinBlock))
        return CryptoResultResetTerminate;
    std::memcpy(ctx.devicePin, newPin, SizePinBlock);
    if (isUnsetPinBlock(ctx.devicePin))
        generateDigits(ctx.rndState, ctx.devicePin, 6);
    writeServerFirst(ctx, MsgPinChangeServerNonce, getU32(input + 4), output, outputLength);
    return CryptoResultOk;
}

int pinChangeStep2(CryptoProtocolContext_ &ctx, const std::uint8_t *input, std::size_t inputLength,
                   std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    if (!prepareOutput(SizePinChangeServerData, output, outputLength, rc))
        return rc;
    // A mistyped current PIN shows here, at the device's first answer: reset's code.
    if (!after(ctx, MsgPinChangeServerNonce, MsgPinChangeServerData)
        || !checkDeviceMessage(ctx, MsgPinChangeDeviceNonce, input, inputLength, true, 0))
        return CryptoResultResetTerminate;
    std::memcpy(ctx.payload, ctx.devicePin, SizePinBlock);
    payloadEncrypt(ctx.outboundKey, ctx.serverNonce, ctx.payload, SizePinBlock);
    writeServerReply(ctx, MsgPinChangeServerData, SizePinBlock, nullptr, 0, output, outputLength);
    return CryptoResultOk;
}

int pinChangeStep3(CryptoProtocolContext_ &ctx, const std::uint8_t *input, std::size_t inputLength,
                   std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    if (!prepareOutput(SizePinChangeResult, output, outputLength, rc))
        return rc;
    const bool ok = after(ctx, MsgPinChangeServerData)
        && checkDeviceMessage(ctx, MsgPinChangeDeviceConfirm, input, inputLength, false, 0);
    // id 0xff300025, flag, device id, new PIN block (16)
    std::memset(output, 0, SizePinChangeResult);
    writeVerdict(MsgPinChangeResult, ok, ctx.peerId, output);
    outputLength = SizePinChangeResult;
    if (!ok)
        return CryptoResultResetTerminate;
    std::memcpy(output + 9, ctx.devicePin, SizePinBlock);
    ctx.lastMessageId = MsgPinChangeDeviceConfirm;
    return CryptoResultOk;
}

} // namespace Vorlen::Core::AuthenticationServer
