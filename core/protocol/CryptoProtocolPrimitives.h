// Building blocks of the device protocols shared by the server steps and by the device
// emulator: key derivations, the MAC rules, payload encryption, the record digest of the
// access records, generated digits and byte-order helpers. No allocation, no exceptions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Vorlen::Core::AuthenticationServer {

// Calendar date that enters the protocol keys and the record digests.
struct ProtocolDate {
    std::uint16_t day = 0;
    std::uint16_t month = 0; // 1..12
    std::uint16_t year = 0;  // full year
};

enum class ProtocolKeyKind {
    Access,          // first = Kd, second = V
    Registration,    // first = master A, second = master B
    Reset,           // reset and PIN change: first = Kd, second = V, x = the PIN block both know
    Reregistration,  // first = master A, second = master B, x = the registration code
};

// Outbound (server -> device, Ko) and inbound (device -> server, Ki) keys of one run:
//   access:             Ko = H(Kd || V || date || sid || did)      Ki = H(V || Kd || date || did || sid)
//   registration:       Ko = H(A || B || date || sid || did)       Ki = H(A || B || date || did || sid)
//   reset / PIN change: Ko = H(Kd || V || date || sid || X || did) Ki = H(V || Kd || date || did || X || sid)
//   re-registration:    Ko = H(A || B || date || sid || X || did)  Ki = H(A || B || date || did || X || sid)
// date = day, month, year as 16-bit little-endian values; X is 16 bytes (null otherwise).
void deriveProtocolKeys(ProtocolKeyKind kind, const std::uint8_t *first, const std::uint8_t *second,
                        ProtocolDate date, std::uint32_t serverId, std::uint32_t deviceId,
                        const std::uint8_t *x, std::uint8_t *outboundKey, std::uint8_t *inboundKey);

// Kd = H(server key || server id || device id): the key the server shares with one device.
void deriveDeviceServerKey(const std::uint8_t *serverKey, std::uint32_t serverId,
                           std::uint32_t deviceId, std::uint8_t *kd);

// MAC of a server's first message: MAC(Ko, id || server id || device id || server nonce).
void macServerFirst(const std::uint8_t *ko, std::uint32_t id, std::uint32_t serverId,
                    std::uint32_t deviceId, const std::uint8_t *serverNonce, std::uint8_t *mac);
// MAC of a device message: MAC(Ki, id || device id || server id || device nonce ||
// server nonce || payload). The payload is the message's own encrypted payload for the
// device's first answer, the server's last encrypted payload for its closing message.
void macDevice(const std::uint8_t *ki, std::uint32_t id, std::uint32_t deviceId,
               std::uint32_t serverId, const std::uint8_t *deviceNonce,
               const std::uint8_t *serverNonce, const std::uint8_t *payload,
               std::size_t payloadLength, std::uint8_t *mac);
// MAC of a server reply: MAC(Ko, id || server id || device id || server nonce ||
// device nonce || own payload || device's payload).
void macServerReply(const std::uint8_t *ko, std::uint32_t id, std::uint32_t serverId,
                    std::uint32_t deviceId, const std::uint8_t *serverNonce,
                    const std::uint8_t *deviceNonce, const std::uint8_t *ownPayload,
                    std::size_t ownLength, const std::uint8_t *devicePayload,
                    std::size_t deviceLength, std::uint8_t *mac);

// Equality of two byte ranges in time independent of where they differ.
bool constantTimeEqual(const std::uint8_t *a, const std::uint8_t *b, std::size_t length);

// CFB encryption / decryption in place with a 32-byte key and an 8-byte IV (a fresh cipher
// context per call). The last length mod 8 bytes stay as they are.
void payloadEncrypt(const std::uint8_t *key, const std::uint8_t *iv, std::uint8_t *data, std::size_t length);
void payloadDecrypt(const std::uint8_t *key, const std::uint8_t *iv, std::uint8_t *data, std::size_t length);

// ECB of one 32-byte key under the wrapping key: `out` may equal `in`.
void wrapKey(const std::uint8_t *wrappingKey, const std::uint8_t *in, std::uint8_t *out);
void unwrapKey(const std::uint8_t *wrappingKey, const std::uint8_t *in, std::uint8_t *out);

// Record digest of the access records: H(y16 || m16 || d16 || PIN block || payload), the
// year first. Appended to every access record by both sides.
void recordDigest(ProtocolDate date, const std::uint8_t *pinBlock, const std::uint8_t *payload,
                  std::size_t length, std::uint8_t *digest);

// Draws `count` bytes from the generator state and turns each into '0' + (byte mod 10).
void generateDigits(std::uint8_t *rndState, std::uint8_t *out, std::size_t count);

// True when all 16 bytes are 0xFF (no value given / one is to be generated).
bool isUnsetPinBlock(const std::uint8_t *block);

inline void putU32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline std::uint32_t getU32(const std::uint8_t *p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void putU16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

} // namespace Vorlen::Core::AuthenticationServer
