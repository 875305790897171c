// DeviceModel: the state and the answers of one emulated Vorlen device.
//
// The model takes one whole request frame ([id][length u16 LE][data]) and gives back the
// whole answer frame, exactly as the device writes it to its report channel. It answers the
// service requests 23, 16, 21, 25 and 33 and the device half of the five authentication
// protocols (frame id 8): access (with the PIN-dependent record digest on every record),
// primary registration, re-registration, reset and PIN change. Keys are derived from the
// same provisioning master values as the workstation's engine, with the calendar date that
// request 21 last gave the device.
//
// What the device decides on its own:
// - A server message it cannot accept (bad MAC, wrong registration code or PIN, unknown
//   server, out of sequence, blocked device, too short) gets a refusal: the expected
//   answer's id, size and device id followed by random bytes, so the server's check fails
//   at that step; the device reveals nothing and its state does not change.
// - A wrong record digest during access, or a current PIN that proves nothing in a PIN
//   change, counts a wrong try; the limit sets the blocked flag. A blocked device refuses
//   access and PIN changes made with the PIN; a PIN change made with the registration code
//   unblocks it and clears the count, as does any accepted PIN.
// - Primary registration is taken only while the device is registered nowhere; it sets
//   the name, PIN, registration code and the one server. Re-registration adds or renews a
//   server; reset removes one, and the last one gone leaves the device unregistered.
// - A frame that is malformed, of an unknown id or too short for its request gets no answer.
//
// No I/O and no threads: the socket server around it serialises the calls.
#pragma once

#include "CryptoProtocolPrimitives.h"
#include "Provisioning.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vorlen::Emulator {

enum class ModelFault {
    None,
    BadMac,          // every protocol answer leaves with a corrupted MAC
    HugeServerCount, // the information record announces an absurd number of servers
};

struct DeviceSetup {
    std::uint32_t serial = 1;
    int type = 1;
    std::string name;               // UTF-8, at most 64 bytes; empty = no name
    std::optional<std::string> pin; // unset = the device works without a PIN
    bool unconfigured = false;      // mode and profile bytes 0xFF until request 33 (value 1)
    int maxTries = 3;               // wrong PINs that block the device
};

// One entry of the device's list of authentication servers, with the key the server
// handed over at registration (never reported through request 16).
struct ModelAuthServer {
    std::uint32_t id = 0;
    std::array<std::uint8_t, 64> name{};
    std::array<std::uint8_t, 32> deviceServerKey{};
};

class DeviceModel {
public:
    using Block16 = std::array<std::uint8_t, 16>;
    using Key32 = std::array<std::uint8_t, 32>;

    // Status byte bits and states reported in the information record.
    static constexpr std::uint8_t StateNotRegistered = 2;
    static constexpr std::uint8_t StateRegistered = 4;
    static constexpr std::uint8_t StatusPinFlag = 0x40;
    static constexpr std::uint8_t StatusBlockedFlag = 0x80;

    DeviceModel(const DeviceSetup &setup, const Vorlen::Platform::ProvisioningValues &prov);
    ~DeviceModel();

    DeviceModel(const DeviceModel &) = delete;
    DeviceModel &operator=(const DeviceModel &) = delete;

    // One whole request frame in; the whole answer frame out, or an empty vector when the
    // device gives no answer to it.
    std::vector<std::uint8_t> handleFrame(const std::uint8_t *frame, std::size_t size);
    std::vector<std::uint8_t> handleFrame(const std::vector<std::uint8_t> &frame)
    {
        return handleFrame(frame.data(), frame.size());
    }

    void setFault(ModelFault fault) { fault_ = fault; }
    ModelFault fault() const { return fault_; }

    // The device's whole persistent state (keys included: the state file is the device's
    // own storage). restoreState returns false and keeps the current state when the bytes
    // are malformed.
    std::vector<std::uint8_t> saveState() const;
    bool restoreState(const std::vector<std::uint8_t> &state);

    // Read-only views for tests and for the server's log.
    std::uint32_t serial() const { return serial_; }
    int type() const { return type_; }
    std::uint8_t status() const;
    std::uint8_t state() const { return state_; }
    bool usesPin() const;
    bool isBlocked() const { return blocked_; }
    int wrongPinCount() const { return wrongPins_; }
    int maxTries() const { return maxTries_; }
    bool isConfigured() const { return configured_; }
    const std::vector<ModelAuthServer> &authServers() const { return servers_; }
    const Block16 &registrationCode() const { return registrationCode_; }
    const Block16 &pinBlock() const { return pinBlock_; }
    const Key32 &deviceKey() const { return deviceKey_; }
    const std::array<std::uint8_t, 64> &name() const { return name_; }
    // Day, month, year of the last request 21 (0, 0, 0 before the first).
    std::uint16_t day() const { return day_; }
    std::uint16_t month() const { return month_; }
    std::uint16_t year() const { return year_; }

    // Number of access runs the device has completed (it opened for its user).
    int accessCount() const { return accessCount_; }

    // The 207-byte information record as request 23 reports it.
    std::vector<std::uint8_t> infoRecord() const;

private:
    struct Session;

    std::vector<std::uint8_t> answerService(std::uint8_t id, const std::uint8_t *data,
                                            std::size_t length);
    std::vector<std::uint8_t> answerProtocol(const std::uint8_t *data, std::size_t length);
    // Each returns the answer message; an empty one means a refusal.
    std::vector<std::uint8_t> accessServerNonce(const std::uint8_t *msg, bool pinOk);
    std::vector<std::uint8_t> accessServerConfirm(const std::uint8_t *msg, bool pinOk);
    std::vector<std::uint8_t> registrationServerNonce(const std::uint8_t *msg);
    std::vector<std::uint8_t> registrationServerData(const std::uint8_t *msg);
    std::vector<std::uint8_t> reregistrationServerNonce(const std::uint8_t *msg);
    std::vector<std::uint8_t> reregistrationServerData(const std::uint8_t *msg);
    std::vector<std::uint8_t> resetServerNonce(const std::uint8_t *msg);
    std::vector<std::uint8_t> resetServerConfirm(const std::uint8_t *msg);
    std::vector<std::uint8_t> pinChangeServerNonce(const std::uint8_t *msg);
    std::vector<std::uint8_t> pinChangeServerData(const std::uint8_t *msg);
    // Starts a run on a server's first message msgId: keeps the server's id and nonce, derives
    // the run's keys from keyA, keyB and x, checks the message's MAC and draws the device
    // nonce. Null when the MAC does not match.
    std::unique_ptr<Session> openSession(const std::uint8_t *msg, std::uint32_t msgId,
                                         Vorlen::Core::AuthenticationServer::ProtocolKeyKind kind,
                                         const std::uint8_t *keyA, const std::uint8_t *keyB,
                                         const std::uint8_t *x) const;
    // Answers a run's first message: the device nonce, the run's encrypted payload if any and
    // the MAC; the run is kept and then waits for the server message next.
    std::vector<std::uint8_t> answerFirst(std::unique_ptr<Session> s, std::uint32_t replyId,
                                          std::uint32_t next);
    // The run waiting for msgId from the same server when the message's MAC over its payload
    // (payloadLength bytes after the server id) matches; null otherwise.
    Session *continueSession(const std::uint8_t *msg, std::uint32_t msgId, std::size_t payloadLength) const;
    // The device's confirmation that closes a run, with its MAC over payload.
    std::vector<std::uint8_t> confirmReply(const Session &s, std::uint32_t replyId,
                                           const std::uint8_t *payload, std::size_t length) const;
    const ModelAuthServer *findServer(std::uint32_t id) const;
    Vorlen::Core::AuthenticationServer::ProtocolDate date() const;
    void countWrongPin();
    void endSession();

    Vorlen::Platform::ProvisioningValues prov_;
    std::uint32_t serial_ = 1;
    int type_ = 1;
    std::array<std::uint8_t, 64> name_{};
    Key32 deviceKey_{};
    Block16 pinBlock_{};
    Block16 registrationCode_{};
    std::vector<ModelAuthServer> servers_;
    std::uint8_t state_ = StateNotRegistered;
    bool blocked_ = false;
    bool configured_ = true;
    int wrongPins_ = 0;
    int maxTries_ = 3;
    std::uint16_t day_ = 0, month_ = 0, year_ = 0;
    int accessCount_ = 0;
    ModelFault fault_ = ModelFault::None;
    std::unique_ptr<Session> session_; // the protocol run in progress, if any
};

} // namespace Vorlen::Emulator
