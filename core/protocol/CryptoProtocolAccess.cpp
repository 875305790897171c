// Access: authenticates the device (and, through the record digests, its user's PIN).
#include "CryptoProtocolInternal.h"

#include <cstring>

namespace Vorlen::Core::AuthenticationServer {

using namespace Detail;

// Shared by access and reset: the device's nonce answer, checked by its MAC, and the
// server's 40-byte confirmation.
namespace Detail {
int nonceExchange(CryptoProtocolContext_ &ctx, std::uint32_t serverFirstId, std::uint32_t deviceId,
                  std::uint32_t replyId, int failure, const std::uint8_t *input,
                  std::size_t inputLength, std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    if (!prepareOutput(SizeServerConfirm, output, outputLength, rc))
        return rc;
    if (!after(ctx, serverFirstId, replyId) || !checkDeviceMessage(ctx, deviceId, input, inputLength, true, 0))
        return failure;
    writeServerReply(ctx, replyId, 0, nullptr, 0, output, outputLength);
    return CryptoResultOk;
}

// The device's closing message of access and reset, answered by a verdict.
int closingVerdict(CryptoProtocolContext_ &ctx, std::uint32_t serverReplyId, std::uint32_t deviceId,
                   std::uint32_t verdictId, int failure, const std::uint8_t *input,
                   std::size_t inputLength, std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    if (!prepareOutput(SizeVerdict, output, outputLength, rc))
        return rc;
    const bool ok = after(ctx, serverReplyId) && checkDeviceMessage(ctx, deviceId, input, inputLength, false, 0);
    writeVerdict(verdictId, ok, ctx.peerId, output);
    outputLength = SizeVerdict;
    if (!ok)
        return failure;
    ctx.lastMessageId = verdictId;
    return CryptoResultOk;
}
} // namespace Detail

int accessStep1(CryptoProtocolContext_ &ctx, const std::uint8_t *input, std::size_t inputLength,
                std::uint8_t *output, std::size_t &outputLength)
{
    int rc;
    if (!prepareOutput(SizeServerNonce, output, outputLength, rc))
        return rc;
    if (input == nullptr || inputLength < 40)
        return CryptoResultIllegalParam;
    const std::uint32_t deviceId = getU32(input + 4);
    deriveStoredKeyRunKeys(ctx, ProtocolKeyKind::Access, deviceId, input + 8, nullptr);
    writeServerFirst(ctx, MsgAccessServerNonce, deviceId, output, outputLength);
    return CryptoResultOk;
}

int accessStep2(CryptoProtocolContext_ &ctx, const std::uint8_t *input, std::size_t inputLength,
                std::uint8_t *output, std::size_t &outputLength)
{
    return nonceExchange(ctx, MsgAccessServerNonce, MsgAccessDeviceNonce, MsgAccessServerConfirm,
                         CryptoResultAuthenticationFailed, input, inputLength, output, outputLength);
}

int accessStep3(CryptoProtocolContext_ &ctx, const std::uint8_t *input, std::size_t inputLength,
                std::uint8_t *output, std::size_t &outputLength)
{
    return closingVerdict(ctx, MsgAccessServerConfirm, MsgAccessDeviceConfirm, MsgAccessVerdict,
                          CryptoResultAuthenticationFailed, input, inputLength, output, outputLength);
}

} // namespace Vorlen::Core::AuthenticationServer
