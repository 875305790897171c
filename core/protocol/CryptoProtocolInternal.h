// Helpers shared by the server steps of the five protocols (not for use outside the engine).
#pragma once

#include "CryptoProtocol.h"
#include "CryptoProtocolPrimitives.h"

#include <cstddef>
#include <cstdint>

namespace Vorlen::Core::AuthenticationServer::Detail {

// Size query and capacity check of a step's output. Returns false when the step must stop
// now, with `rc` its result (0 for a size query, IllegalParam for a short buffer).
bool prepareOutput(std::size_t size, const std::uint8_t *output, std::size_t &outputLength, int &rc);

ProtocolDate contextDate(const CryptoProtocolContext_ &ctx);

// H(id || pin block || fields): the digest a request carries to prove the server PIN.
void requestDigest(std::uint32_t id, const std::uint8_t *pinBlock, const std::uint8_t *fields,
                   std::size_t length, std::uint8_t *digest);

// Derives the run's keys of access (x null) or reset and PIN change from the device key
// stored wrapped at wrappedKey and the device-server key of deviceId. Intermediate keys are
// wiped.
void deriveStoredKeyRunKeys(CryptoProtocolContext_ &ctx, ProtocolKeyKind kind, std::uint32_t deviceId,
                            const std::uint8_t *wrappedKey, const std::uint8_t *x);

// Draws a fresh server nonce and writes the 48-byte first server message:
// id, server id, server nonce, MAC(Ko, id || server id || device id || nonce).
void writeServerFirst(CryptoProtocolContext_ &ctx, std::uint32_t id, std::uint32_t deviceId,
                      std::uint8_t *output, std::size_t &outputLength);

// Writes the server's answer `id` to the device's first answer: id, server id, the first
// `length` bytes of ctx.payload (already encrypted; none when 0) and MAC(Ko, id || server id ||
// device id || server nonce || device nonce || that payload || devicePayload). The payload
// is kept as the server's last one, which the device's closing message covers.
void writeServerReply(CryptoProtocolContext_ &ctx, std::uint32_t id, std::size_t length,
                      const std::uint8_t *devicePayload, std::size_t deviceLength,
                      std::uint8_t *output, std::size_t &outputLength);

// Checks a device message whose MAC follows its fields: the device id at bytes 4..7, the
// device nonce at 8..15 when `withNonce`, then `payloadLength` bytes of the message's own
// payload (first answers) and the 32-byte MAC. The MAC is computed with `id`, the server's
// nonce and, for closing messages (withNonce false), the stored device nonce and the
// server's last payload. On success the device id and nonce are stored in the context.
bool checkDeviceMessage(CryptoProtocolContext_ &ctx, std::uint32_t id, const std::uint8_t *input,
                        std::size_t inputLength, bool withNonce, std::size_t payloadLength);

// The run is at a point where the step may run: the last message the server produced is
// one of the two given ids (the second may be 0).
bool after(const CryptoProtocolContext_ &ctx, std::uint32_t id, std::uint32_t orId = 0);

// Writes the 9-byte verdict (id, flag, device id); device id 0 when flag is 0.
void writeVerdict(std::uint32_t id, bool ok, std::uint32_t deviceId, std::uint8_t *output);

// Second step of access and reset: checks the device's nonce answer `deviceId` (48 bytes)
// after the server's first message (or a repeated answer after the confirmation) and writes
// the 40-byte confirmation `replyId`.
int nonceExchange(CryptoProtocolContext_ &ctx, std::uint32_t serverFirstId, std::uint32_t deviceId,
                  std::uint32_t replyId, int failure, const std::uint8_t *input,
                  std::size_t inputLength, std::uint8_t *output, std::size_t &outputLength);

// Last step of access and reset: checks the closing message `deviceId` after `serverReplyId`
// and writes the verdict `verdictId` (flag 0 on failure).
int closingVerdict(CryptoProtocolContext_ &ctx, std::uint32_t serverReplyId, std::uint32_t deviceId,
                   std::uint32_t verdictId, int failure, const std::uint8_t *input,
                   std::size_t inputLength, std::uint8_t *output, std::size_t &outputLength);

} // namespace Vorlen::Core::AuthenticationServer::Detail
