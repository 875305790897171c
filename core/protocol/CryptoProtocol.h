// Server side of the five device protocols: access, primary registration, re-registration,
// reset and PIN change.
//
// Plain functions over one caller-owned context per run: no I/O, no locks, no exceptions,
// no allocation. Every step has the form
//     int step(ctx, input message, input length, output buffer, output length)
// `outputLength` is in/out: on entry the capacity of `output`, on return the size of the
// output message. With a null `output` the step only stores the size and changes nothing.
// A capacity below the size gives CryptoResultIllegalParam without touching the context.
// A result of 0 is success; on failure the output is left untouched, except for the
// verdict steps, which write their verdict with flag 0 (and no secrets in it).
//
// Device messages are checked by their MAC, computed with the id the step expects, so a
// message under another id, a forged, replayed or out-of-order one fails with the step's
// code. A message shorter than its layout fails the same way before anything is read past
// its end; bytes after the layout are ignored (receive buffers may be larger).
#pragma once

#include "RegistrationTime.h"

#include <cstddef>
#include <cstdint>

namespace Vorlen::Core::AuthenticationServer {

// ---- message ids ---------------------------------------------------------------------
enum : std::uint32_t {
    MsgAccessRequest = 0xff300001,
    MsgAccessServerNonce = 0xff300002,
    MsgAccessDeviceNonce = 0xff300003,
    MsgAccessServerConfirm = 0xff300004,
    MsgAccessDeviceConfirm = 0xff300005,
    MsgAccessVerdict = 0xff300006,

    MsgRegistrationRequest = 0xff300010,
    MsgRegistrationServerNonce = 0xff300011,
    MsgRegistrationDeviceKey = 0xff300012,
    MsgRegistrationServerData = 0xff300013,
    MsgRegistrationDeviceConfirm = 0xff300014,
    MsgRegistrationResult = 0xff300015,

    MsgResetRequest = 0xff300020,
    MsgResetServerNonce = 0xff300021,
    MsgResetDeviceNonce = 0xff300022,
    MsgResetServerConfirm = 0xff300023,
    MsgResetDeviceConfirm = 0xff300024,
    MsgResetVerdict = 0xff300025,

    MsgReregistrationServerNonce = 0xff300031,
    MsgReregistrationDeviceData = 0xff300032,
    MsgReregistrationServerData = 0xff300033,
    MsgReregistrationDeviceConfirm = 0xff300034,

    MsgPinChangeRequest = 0xff300040,
    MsgPinChangeServerNonce = 0xff300041,
    MsgPinChangeDeviceNonce = 0xff300042,
    MsgPinChangeServerData = 0xff300043,
    MsgPinChangeDeviceConfirm = 0xff300044,
    MsgPinChangeResult = 0xff300025, // shares the id of the reset verdict
};

// ---- message sizes -------------------------------------------------------------------
enum : std::size_t {
    SizeAccessRequest = 72,
    SizeServerNonce = 48,       // 0x..02, 0x..11, 0x..21, 0x..31, 0x..41
    SizeDeviceNonce = 48,       // 0x..03, 0x..22, 0x..42
    SizeServerConfirm = 40,     // 0x..04, 0x..23
    SizeDeviceConfirm = 40,     // 0x..05, 0x..14, 0x..24, 0x..34, 0x..44
    SizeVerdict = 9,            // 0x..06, 0x..25 (reset)

    SizeRegistrationRequest = 120,
    SizeRegistrationDeviceKey = 80,
    SizeRegistrationServerData = 236,
    SizeRegistrationResult = 73,
    SizeRegistrationPayload = 196,

    SizeReregistrationRequest = 36,
    SizeReregistrationDeviceData = 144,
    SizeReregistrationServerData = 136,
    SizeReregistrationResult = 97,
    SizeReregistrationPayload = 96,

    SizeResetRequest = 88,

    SizePinChangeRequest = 104,
    SizePinChangeServerData = 56,
    SizePinChangeResult = 25,

    SizeMac = 32,
    SizeNonce = 8,
    SizePinBlock = 16,
    SizeDescription = 64,
    SizeKey = 32,
    SizeRecordDigest = 32,
    SizeRecordHead = 3,
    SizeLargestRecord = 239,   // 0xff300013 with its head
};

// ---- result codes --------------------------------------------------------------------
enum : int {
    CryptoResultOk = 0,
    CryptoResultIllegalParam = 1,
    CryptoResultIllegalMessageId = 2,
    CryptoResultAuthenticationFailed = 3,
    CryptoResultResetTerminate = 4,
    CryptoResultRegistrationFailed = 6,
    CryptoResultReregistrationFailed = 7,
    CryptoResultPinResetFailed = 8,
};

// Text of a result code ("AuthentificationFailed." ...; "Failed." for any unknown code).
const char *cryptoResultText(int code);
// The code of the run's exception for a result code (2 -> 7, 3 -> 8, 6 -> 9, 7 -> 10,
// 8 -> 11, 1 -> 12, 4 -> 13, any other -> 14).
int cryptoResultErrorCode(int code);

// ---- the context ---------------------------------------------------------------------
// One per protocol run, zero-filled at creation (value-initialise it: CryptoProtocolContext_
// ctx{};). The run's owner fills the server fields, the generator state, the provisioning
// values and the time, then calls the steps of one protocol in order, and wipes it at the
// end with cryptoProtocolWipe (it holds keys, PINs and the registration code). A context
// is not copied during a run: `lastPayload` points into its own `payload`.
struct CryptoProtocolContext_ {
    std::uint32_t peerId;                       // device id of the run
    std::uint8_t serverNonce[SizeNonce];
    std::uint8_t deviceNonce[SizeNonce];
    const std::uint8_t *lastPayload;            // encrypted payload the server last sent
    std::size_t lastPayloadLength;              // 0 when none
    std::uint8_t rndState[32];                  // state of gostGenerate; written back after a successful run
    std::uint8_t serverPin[SizePinBlock];
    std::uint8_t registrationMasterA[SizeKey];
    std::uint8_t registrationMasterB[SizeKey];
    std::uint32_t serverId;
    std::uint8_t serverDescription[SizeDescription];
    std::uint8_t serverKey[SizeKey];
    RegistrationTime time;                      // only day, month and year take part
    std::uint32_t lastMessageId;                // id of the last message produced
    // scratch areas of the steps
    std::uint8_t devicePin[SizePinBlock];       // registration PIN block / new PIN block
    std::uint8_t deviceDescription[SizeDescription];
    std::uint8_t registrationCode[SizePinBlock];
    std::uint8_t devicePayload[SizeReregistrationPayload]; // device's decrypted payload (key / description + key)
    std::uint8_t outboundKey[SizeKey];
    std::uint8_t inboundKey[SizeKey];
    std::uint8_t payload[SizeRegistrationPayload]; // outgoing payload (encrypted once sent)
    std::uint8_t wrappingKey[SizeKey];
};

// Clears the whole context.
void cryptoProtocolWipe(CryptoProtocolContext_ &ctx);

// ---- request builders ----------------------------------------------------------------
// Each writes the workstation's first message of a protocol (the input of the protocol's
// first server step) and returns 0; `outputLength` as for the steps (1 when too small).
// PIN blocks and codes are 16 bytes, descriptions 64, keys 32.

// 0xff300001: id, device id, then `storedKey` (the device's v_key, may be null: zeros) in
// bytes 8..39, bytes 40..71 zero.
int buildAccessRequest(std::uint32_t deviceId, const std::uint8_t *storedKey,
                       std::uint8_t *output, std::size_t &outputLength);
// 0xff300010 with the digest made with the caller's server PIN block.
int buildRegistrationRequest(std::uint32_t deviceId, const std::uint8_t *description,
                             const std::uint8_t *serverPin, const std::uint8_t *devicePin,
                             std::uint8_t *output, std::size_t &outputLength);
// The re-registration request: server PIN block, device id, registration code (no id).
int buildReregistrationRequest(const std::uint8_t *serverPin, std::uint32_t deviceId,
                               const std::uint8_t *registrationCode,
                               std::uint8_t *output, std::size_t &outputLength);
// 0xff300020 with its digest.
int buildResetRequest(std::uint32_t deviceId, const std::uint8_t *registrationCode,
                      const std::uint8_t *storedKey, const std::uint8_t *serverPin,
                      std::uint8_t *output, std::size_t &outputLength);
// 0xff300040 with its digest; `current` is the current PIN block or, to unlock, the
// registration code.
int buildPinChangeRequest(std::uint32_t deviceId, const std::uint8_t *current,
                          const std::uint8_t *storedKey, const std::uint8_t *serverPin,
                          const std::uint8_t *newPin,
                          std::uint8_t *output, std::size_t &outputLength);

// ---- server steps --------------------------------------------------------------------
using CryptoStep = int (*)(CryptoProtocolContext_ &ctx, const std::uint8_t *input,
                           std::size_t inputLength, std::uint8_t *output,
                           std::size_t &outputLength);

// Access: 0xff300001 -> 0xff300002; 0xff300003 -> 0xff300004; 0xff300005 -> verdict 0xff300006.
int accessStep1(CryptoProtocolContext_ &, const std::uint8_t *, std::size_t, std::uint8_t *, std::size_t &);
int accessStep2(CryptoProtocolContext_ &, const std::uint8_t *, std::size_t, std::uint8_t *, std::size_t &);
int accessStep3(CryptoProtocolContext_ &, const std::uint8_t *, std::size_t, std::uint8_t *, std::size_t &);

// Primary registration: 0xff300010 -> 0xff300011; 0xff300012 -> 0xff300013;
// 0xff300014 -> result 0xff300015.
int registrationStep1(CryptoProtocolContext_ &, const std::uint8_t *, std::size_t, std::uint8_t *, std::size_t &);
int registrationStep2(CryptoProtocolContext_ &, const std::uint8_t *, std::size_t, std::uint8_t *, std::size_t &);
int registrationStep3(CryptoProtocolContext_ &, const std::uint8_t *, std::size_t, std::uint8_t *, std::size_t &);

// Re-registration: request -> 0xff300031; 0xff300032 -> 0xff300033; 0xff300034 -> result (97).
int reregistrationStep1(CryptoProtocolContext_ &, const std::uint8_t *, std::size_t, std::uint8_t *, std::size_t &);
int reregistrationStep2(CryptoProtocolContext_ &, const std::uint8_t *, std::size_t, std::uint8_t *, std::size_t &);
int reregistrationStep3(CryptoProtocolContext_ &, const std::uint8_t *, std::size_t, std::uint8_t *, std::size_t &);

// Reset: 0xff300020 -> 0xff300021; 0xff300022 -> 0xff300023; 0xff300024 -> verdict 0xff300025.
int resetStep1(CryptoProtocolContext_ &, const std::uint8_t *, std::size_t, std::uint8_t *, std::size_t &);
int resetStep2(CryptoProtocolContext_ &, const std::uint8_t *, std::size_t, std::uint8_t *, std::size_t &);
int resetStep3(CryptoProtocolContext_ &, const std::uint8_t *, std::size_t, std::uint8_t *, std::size_t &);

// PIN change: 0xff300040 -> 0xff300041; 0xff300042 -> 0xff300043; 0xff300044 -> result (25).
int pinChangeStep1(CryptoProtocolContext_ &, const std::uint8_t *, std::size_t, std::uint8_t *, std::size_t &);
int pinChangeStep2(CryptoProtocolContext_ &, const std::uint8_t *, std::size_t, std::uint8_t *, std::size_t &);
int pinChangeStep3(CryptoProtocolContext_ &, const std::uint8_t *, std::size_t, std::uint8_t *, std::size_t &);

// ---- results -------------------------------------------------------------------------
// Reading of the last step's output, for the run's completion. Each returns 0 when the
// flag is 1 (copying the fields given non-null) and otherwise the completion's code:
// verdicts and the reset 3 / 4, registration 6, re-registration 7, PIN change 8.
int readVerdict(const std::uint8_t *verdict, std::size_t length, std::uint32_t expectedId,
                int failureCode, std::uint32_t *deviceId);
int readRegistrationResult(const std::uint8_t *result, std::size_t length,
                           std::uint32_t *deviceId, std::uint8_t *wrappedKey,
                           std::uint8_t *pinBlock, std::uint8_t *registrationCode);
int readReregistrationResult(const std::uint8_t *result, std::size_t length,
                             std::uint8_t *description, std::uint8_t *wrappedKey);
int readPinChangeResult(const std::uint8_t *result, std::size_t length,
                        std::uint32_t *deviceId, std::uint8_t *newPin);

} // namespace Vorlen::Core::AuthenticationServer
