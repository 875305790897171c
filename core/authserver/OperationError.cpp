/*
 * Maps the protocol engine's result code to the ErrorCode that operation failures carry.
 */
#include "OperationError.h"

#include "CryptoProtocol.h"

namespace Vorlen::Core::AuthenticationServer {

ErrorCode errorCodeOfCryptoResult(int cryptoResult)
{
    return static_cast<ErrorCode>(cryptoResultErrorCode(cryptoResult));
}

} // namespace Vorlen::Core::AuthenticationServer
