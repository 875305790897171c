// Result texts, context wipe, request builders and result readers of the protocol engine.
#include "CryptoProtocolInternal.h"

#include "GostWipe.h"

#include <cstring>

namespace Vorlen::Core::AuthenticationServer {

using namespace Detail;

// Returns a fixed text for each listed result code; any code not listed here gets "Failed.".
const char *cryptoResultText(int code)
{
    switch (code) {
    case CryptoResultIllegalParam: return "IllegalParam.";
    case CryptoResultIllegalMessageId: return "IllegalMessageID.";
    case CryptoResultAuthenticationFailed: return "AuthentificationFailed.";
    case CryptoResultResetTerminate: return "ResetTerminate.";
    case CryptoResultRegistrationFailed: return "RegistrationFailed.";
    case CryptoResultReregistrationFailed: return "ReRegistrationFailed.";
    case CryptoResultPinResetFailed: return "PinResetFailed.";
    default: return "Failed.";
    }
}

// Maps the same result codes to the numbers 7 to 13; any unlisted code gets 14, the number that
// pairs with "Failed." in cryptoResultText.
int cryptoResultErrorCode(int code)
{
    switch (code) {
    case CryptoResultIllegalMessageId: return 7;
    case CryptoResultAuthenticationFailed: return 8;
    case CryptoResultRegistrationFailed: return 9;
    case CryptoResultReregistrationFailed: return 10;
    case CryptoResultPinResetFailed: return 11;
    case CryptoResultIllegalParam: return 12;
    case CryptoResultResetTerminate: return 13;
    default: return 14;
    }
}

// The null must be stored after the wipe, which would otherwise overwrite it; assigning nullptr
// does not rely on all-zero bytes being a null pointer.
void cryptoProtocolWipe(CryptoProtocolContext_ &ctx)
{
    gostWipe(&ctx, sizeof ctx);
    ctx.lastPayload = nullptr;
}

// ---- request builders ----------------------------------------------------------------

int buildAccessRequest(std::uint32_t deviceId, const std::uint8_t *storedKey,
                       std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    // When prepareOutput returns false, nothing is written and the code it left in rc is returned
    // unchanged.
    if (!prepareOutput(SizeAccessRequest, output, outputLength, rc))
        return rc;
    // The buffer is zeroed first so that the key field from offset 8 stays zero when storedKey is
    // null; the message id is at 0 and the device id at 4.
    std::memset(output, 0, SizeAccessRequest);
    putU32(output, MsgAccessRequest);
    putU32(output + 4, deviceId);
    if (storedKey != nullptr)
        std::memcpy(output + 8, storedKey, SizeKey);
    outputLength = SizeAccessRequest;
    return CryptoResultOk;
}

int buildRegistrationRequest(std::uint32_t deviceId, const std::uint8_t *description,
                             const std::uint8_t *serverPin, const std::uint8_t *devicePin,
                             std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    if (!prepareOutput(SizeRegistrationRequest, output, outputLength, rc))
        return rc;
    // Layout: message id at 0, device id at 4, description at 8, digest at 72 and device PIN block
    // at 104.
    putU32(output, MsgRegistrationRequest);
    putU32(output + 4, deviceId);
    std::memcpy(output + 8, description, SizeDescription);
    std::memcpy(output + 104, devicePin, SizePinBlock);
    // The digest input is the device id, the description and the device PIN block, in that order.
    // The first two are copied from output + 4, where they are already encoded next to each other.
    std::uint8_t fields[4 + SizeDescription + SizePinBlock];
    std::memcpy(fields, output + 4, 4 + SizeDescription);
    std::memcpy(fields + 4 + SizeDescription, devicePin, SizePinBlock);
    requestDigest(MsgRegistrationRequest, serverPin, fields, sizeof fields, output + 72);
    // The scratch holds the device PIN block, so it is wiped before returning.
    gostWipe(fields, sizeof fields);
    outputLength = SizeRegistrationRequest;
    return CryptoResultOk;
}

int buildReregistrationRequest(const std::uint8_t *serverPin, std::uint32_t deviceId,
                               const std::uint8_t *registrationCode,
                               std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    if (!prepareOutput(SizeReregistrationRequest, output, outputLength, rc))
        return rc;
    // Layout: server PIN block at 0, device id at 16, registration code at 20. This request
    // carries no digest.
    std::memcpy(output, serverPin, SizePinBlock);
    putU32(output + 16, deviceId);
    std::memcpy(output + 20, registrationCode, SizePinBlock);
    outputLength = SizeReregistrationRequest;
    return CryptoResultOk;
}

namespace {

// id, device id, X, stored key, digest [, trailer]
void buildResetLike(std::uint32_t id, std::uint32_t deviceId, const std::uint8_t *x,
                    const std::uint8_t *storedKey, const std::uint8_t *serverPin,
                    const std::uint8_t *trailer, std::size_t trailerLength, std::uint8_t *output)
{
    // Shared by reset and PIN change. The digest at 56 covers the device id, X and the stored key,
    // plus the trailer when one is given; the trailer is also placed at 88.
    putU32(output, id);
    putU32(output + 4, deviceId);
    std::memcpy(output + 8, x, SizePinBlock);
    std::memcpy(output + 24, storedKey, SizeKey);
    // The scratch is sized for the longest trailer, one PIN block. The digested length is head +
    // trailerLength: head for a reset, head + SizePinBlock for a PIN change.
    std::uint8_t fields[4 + SizePinBlock + SizeKey + SizePinBlock];
    const std::size_t head = 4 + SizePinBlock + SizeKey;
    std::memcpy(fields, output + 4, head);
    if (trailerLength > 0) {
        std::memcpy(fields + head, trailer, trailerLength);
        std::memcpy(output + 88, trailer, trailerLength);
    }
    requestDigest(id, serverPin, fields, head + trailerLength, output + 56);
    // The scratch held X, the stored key and possibly a new PIN, so it is wiped.
    gostWipe(fields, sizeof fields);
}

} // namespace

int buildResetRequest(std::uint32_t deviceId, const std::uint8_t *registrationCode,
                      const std::uint8_t *storedKey, const std::uint8_t *serverPin,
                      std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    if (!prepareOutput(SizeResetRequest, output, outputLength, rc))
        return rc;
    // A reset passes no trailer, so only the head bytes are digested.
    buildResetLike(MsgResetRequest, deviceId, registrationCode, storedKey, serverPin, nullptr, 0, output);
    outputLength = SizeResetRequest;
    return CryptoResultOk;
}

int buildPinChangeRequest(std::uint32_t deviceId, const std::uint8_t *current,
                          const std::uint8_t *storedKey, const std::uint8_t *serverPin,
                          const std::uint8_t *newPin,
                          std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    if (!prepareOutput(SizePinChangeRequest, output, outputLength, rc))
        return rc;
    // A PIN change appends the new PIN block as the trailer, both at 88 and in the digest.
    buildResetLike(MsgPinChangeRequest, deviceId, current, storedKey, serverPin, newPin, SizePinBlock,
                   output);
    outputLength = SizePinChangeRequest;
    return CryptoResultOk;
}

// ---- results -------------------------------------------------------------------------

int readVerdict(const std::uint8_t *verdict, std::size_t length, std::uint32_t expectedId,
                int failureCode, std::uint32_t *deviceId)
{
    // A verdict holds the message id at 0, a byte at 4 that must be 1, and the device id at 5. A
    // null, short or mismatched verdict returns failureCode without writing deviceId.
    if (verdict == nullptr || length < SizeVerdict || getU32(verdict) != expectedId || verdict[4] != 1)
        return failureCode;
    if (deviceId != nullptr)
        *deviceId = getU32(verdict + 5);
    return CryptoResultOk;
}

int readRegistrationResult(const std::uint8_t *result, std::size_t length,
                           std::uint32_t *deviceId, std::uint8_t *wrappedKey,
                           std::uint8_t *pinBlock, std::uint8_t *registrationCode)
{
    // Passing length 0 when the input is shorter than SizeRegistrationResult makes readVerdict
    // fail. This enforces the longer minimum as well as SizeVerdict.
    const int rc = readVerdict(result, length < SizeRegistrationResult ? 0 : length,
                               MsgRegistrationResult, CryptoResultRegistrationFailed, deviceId);
    if (rc != CryptoResultOk)
        return rc;
    // After the verdict, the wrapped key is at 9, the PIN block at 41 and the registration code at
    // 57. Each output is optional.
    if (wrappedKey != nullptr)
        std::memcpy(wrappedKey, result + 9, SizeKey);
    if (pinBlock != nullptr)
        std::memcpy(pinBlock, result + 41, SizePinBlock);
    if (registrationCode != nullptr)
        std::memcpy(registrationCode, result + 57, SizePinBlock);
    return CryptoResultOk;
}

int readReregistrationResult(const std::uint8_t *result, std::size_t length,
                             std::uint8_t *description, std::uint8_t *wrappedKey)
{
    // This result has no verdict header: byte 0 must be 1, followed by the description and then
    // the wrapped key.
    if (result == nullptr || length < SizeReregistrationResult || result[0] != 1)
        return CryptoResultReregistrationFailed;
    if (description != nullptr)
        std::memcpy(description, result + 1, SizeDescription);
    if (wrappedKey != nullptr)
        std::memcpy(wrappedKey, result + 1 + SizeDescription, SizeKey);
    return CryptoResultOk;
}

int readPinChangeResult(const std::uint8_t *result, std::size_t length,
                        std::uint32_t *deviceId, std::uint8_t *newPin)
{
    // The same length trick as readRegistrationResult, so a result shorter than
    // SizePinChangeResult fails with CryptoResultPinResetFailed.
    const int rc = readVerdict(result, length < SizePinChangeResult ? 0 : length, MsgPinChangeResult,
                               CryptoResultPinResetFailed, deviceId);
    if (rc != CryptoResultOk)
        return rc;
    // The new PIN block follows the verdict at offset 9.
    if (newPin != nullptr)
        std::memcpy(newPin, result + 9, SizePinBlock);
    return CryptoResultOk;
}

} // namespace Vorlen::Core::AuthenticationServer
