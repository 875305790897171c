/*
 * Emulates a device's side of the service and protocol exchanges. handleFrame parses one frame of
 * id, 16-bit length and data, and either answers a service request directly or passes a protocol
 * record to answerProtocol, which checks the access digest, routes the message to its step and
 * turns any refusal into a reply of the expected size. Each protocol run takes two exchanges: a
 * first step opens a Session through openSession and answerFirst, and a second step, accepted only
 * while that session waits for it, finishes through continueSession and confirmReply and ends the
 * session. Registration state, PIN counter, servers and keys live in the model and are saved to
 * and restored from a flat byte record.
 */
#include "DeviceModel.h"

#include "CryptoProtocol.h"
#include "GostWipe.h"
#include "SoftRandom.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Vorlen::Emulator {

using namespace Vorlen::Core::AuthenticationServer;

namespace {

// Each service request is answered under its id plus one; protocol frames are answered under the
// same id.
constexpr std::uint8_t FrameProtocol = 8;
constexpr std::uint8_t FrameServerEntry = 16;
constexpr std::uint8_t FrameServerEntryAnswer = 17;
constexpr std::uint8_t FrameDateTime = 21;
constexpr std::uint8_t FrameDateTimeAnswer = 22;
constexpr std::uint8_t FrameDeviceInfo = 23;
constexpr std::uint8_t FrameDeviceInfoAnswer = 24;
constexpr std::uint8_t FrameRandomBytes = 25;
constexpr std::uint8_t FrameRandomBytesAnswer = 26;
constexpr std::uint8_t FrameModeByte = 33;
constexpr std::uint8_t FrameModeByteAnswer = 34;

// Information record: serial at 0, a zero word at 4, mode byte at 8, profile byte at 9, status at
// 10, the 64-byte name at 139 and the server count at 203, ending at byte 207.
constexpr std::size_t InfoRecordSize = 207;
// Count reported under the HugeServerCount fault instead of the real number of servers.
constexpr std::uint32_t HugeServerCount = 0x7FFFFFFF;

constexpr char StateMagic[4] = {'V', 'D', 'M', 'S'};
constexpr std::uint8_t StateVersion = 1;
// Saved head: magic, version, serial, six one-byte fields, three 16-bit date fields, name, device
// key, PIN block, registration code and a 16-bit server count, 151 bytes; each server adds id,
// name and key, 100 bytes, so two servers make 351 bytes.
constexpr std::size_t StateHeadSize = 4 + 1 + 4 + 6 + 6 + 64 + 32 + 16 + 16 + 2;
constexpr std::size_t StateEntrySize = 4 + 64 + 32;
// Largest server count restoreState accepts.
constexpr std::size_t MaxServers = 4096;

// The reply of the device to each server message of the protocols, with its size.
struct Exchange {
    std::uint32_t request;
    std::size_t requestSize;
    std::uint32_t reply;
    std::size_t replySize;
};

// Looked up by request id only: a message whose id is not listed gets no answer at all, while a
// listed one that fails gets a refusal built from its reply id and size.
constexpr Exchange Exchanges[] = {
    {MsgAccessServerNonce, SizeServerNonce, MsgAccessDeviceNonce, SizeDeviceNonce},
    {MsgAccessServerConfirm, SizeServerConfirm, MsgAccessDeviceConfirm, SizeDeviceConfirm},
    {MsgRegistrationServerNonce, SizeServerNonce, MsgRegistrationDeviceKey, SizeRegistrationDeviceKey},
    {MsgRegistrationServerData, SizeRegistrationServerData, MsgRegistrationDeviceConfirm, SizeDeviceConfirm},
    {MsgResetServerNonce, SizeServerNonce, MsgResetDeviceNonce, SizeDeviceNonce},
    {MsgResetServerConfirm, SizeServerConfirm, MsgResetDeviceConfirm, SizeDeviceConfirm},
    {MsgReregistrationServerNonce, SizeServerNonce, MsgReregistrationDeviceData, SizeReregistrationDeviceData},
    {MsgReregistrationServerData, SizeReregistrationServerData, MsgReregistrationDeviceConfirm, SizeDeviceConfirm},
    {MsgPinChangeServerNonce, SizeServerNonce, MsgPinChangeDeviceNonce, SizeDeviceNonce},
    {MsgPinChangeServerData, SizePinChangeServerData, MsgPinChangeDeviceConfirm, SizeDeviceConfirm},
};

const Exchange *findExchange(std::uint32_t request)
{
    for (const Exchange &e : Exchanges) {
        if (e.request == request)
            return &e;
    }
    return nullptr;
}

void randomFill(std::uint8_t *data, std::size_t length)
{
    if (!systemRandomBytes(data, length))
        throw std::runtime_error("The system random generator is not available");
}

// Frame layout: id, the data length in 16 bits, then the data; the cast keeps only the low 16 bits
// of the length.
std::vector<std::uint8_t> frame(std::uint8_t id, const std::uint8_t *data, std::size_t length)
{
    std::vector<std::uint8_t> out(3 + length);
    out[0] = id;
    putU16(out.data() + 1, static_cast<std::uint16_t>(length));
    if (length > 0)
        std::memcpy(out.data() + 3, data, length);
    return out;
}

// Short answer of the service requests: a 32-bit word, mostly the serial, and one status byte, 0
// for success.
std::vector<std::uint8_t> fiveBytes(std::uint8_t id, std::uint32_t word, std::uint8_t byte)
{
    std::uint8_t data[5];
    putU32(data, word);
    data[4] = byte;
    return frame(id, data, sizeof data);
}

void wipeVector(std::vector<std::uint8_t> &v)
{
    if (!v.empty())
        gostWipe(v.data(), v.size());
}

} // namespace

// One protocol run in progress on the device's side.
struct DeviceModel::Session {
    // Message id the second step must carry; continueSession refuses any other.
    std::uint32_t expected = 0; // the server message the run waits for
    std::uint32_t serverId = 0;
    std::uint8_t serverNonce[SizeNonce] = {};
    std::uint8_t deviceNonce[SizeNonce] = {};
    // ko checks the server's MACs and decrypts server payloads; ki makes the device's MACs and
    // encrypts what the device sends.
    std::uint8_t ko[SizeKey] = {};
    std::uint8_t ki[SizeKey] = {};
    // Kept as sent because the server's second MAC covers it too.
    std::uint8_t sentPayload[SizeReregistrationPayload] = {}; // encrypted, as sent
    std::size_t sentLength = 0;
    bool unlocking = false; // PIN change proven with the registration code

    // Wipes keys, nonces and the sent payload whenever a session is reset or replaced.
    ~Session() { gostWipe(this, sizeof *this); }
};

DeviceModel::DeviceModel(const DeviceSetup &setup, const Vorlen::Platform::ProvisioningValues &prov)
    : prov_(prov)
    , serial_(setup.serial)
    , type_(setup.type)
    , configured_(!setup.unconfigured)
    , maxTries_(std::clamp(setup.maxTries, 1, 255))
{
    if (setup.name.size() > name_.size())
        throw std::invalid_argument("device name longer than 64 bytes");
    if (setup.pin && setup.pin->size() > pinBlock_.size())
        throw std::invalid_argument("PIN longer than 16 characters");
    if (setup.name.empty()) {
        // An empty name is stored as all 0xFF, the unset form.
        name_.fill(0xFF);
    } else {
        name_.fill(0);
        std::memcpy(name_.data(), setup.name.data(), setup.name.size());
    }
    if (setup.pin && !setup.pin->empty()) {
        // PIN block: the PIN's bytes padded with 0xFF, so "1234" gives four digits then twelve
        // 0xFF bytes; all zeros means no PIN, which usesPin reads back.
        pinBlock_.fill(0xFF);
        std::memcpy(pinBlock_.data(), setup.pin->data(), setup.pin->size());
    } else {
        pinBlock_.fill(0); // a device without a PIN
    }
    // Unset until the first registration writes the real code.
    registrationCode_.fill(0xFF);
    // Throws std::runtime_error when the system generator fails, so no model exists without a
    // random device key.
    randomFill(deviceKey_.data(), deviceKey_.size());
}

DeviceModel::~DeviceModel()
{
    // The session goes first, so its own destructor wipes its keys.
    session_.reset();
    prov_.wipe();
    gostWipe(deviceKey_.data(), deviceKey_.size());
    gostWipe(pinBlock_.data(), pinBlock_.size());
    gostWipe(registrationCode_.data(), registrationCode_.size());
    for (ModelAuthServer &s : servers_)
        gostWipe(s.deviceServerKey.data(), s.deviceServerKey.size());
}

std::uint8_t DeviceModel::status() const
{
    // Registration state in the low bits with the PIN and blocked flags ORed in; no other status
    // bit is set here.
    std::uint8_t s = state_;
    if (usesPin())
        s |= StatusPinFlag;
    if (blocked_)
        s |= StatusBlockedFlag;
    return s;
}

bool DeviceModel::usesPin() const
{
    // Any nonzero byte means a PIN is set, matching the all-zero block the constructor writes for
    // no PIN.
    return std::any_of(pinBlock_.begin(), pinBlock_.end(), [](std::uint8_t b) { return b != 0; });
}

ProtocolDate DeviceModel::date() const
{
    return ProtocolDate{day_, month_, year_};
}

const ModelAuthServer *DeviceModel::findServer(std::uint32_t id) const
{
    for (const ModelAuthServer &s : servers_) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

void DeviceModel::countWrongPin()
{
    // The counter stops at the limit: with three tries the third wrong PIN blocks the device and
    // the counter stays at 3, as restoreState's check wrong <= tries requires.
    if (wrongPins_ < maxTries_)
        ++wrongPins_;
    if (wrongPins_ >= maxTries_)
        blocked_ = true;
}

void DeviceModel::endSession()
{
    session_.reset();
}

std::vector<std::uint8_t> DeviceModel::infoRecord() const
{
    std::vector<std::uint8_t> r(InfoRecordSize, 0);
    putU32(r.data(), serial_);
    putU32(r.data() + 4, 0);
    // An unconfigured device reports 0xFF as mode and profile byte; buildInfo reads a server list
    // only for profile 3.
    r[8] = configured_ ? 1 : 0xFF;
    r[9] = configured_ ? 3 : 0xFF;
    r[10] = status();
    std::memcpy(r.data() + 139, name_.data(), name_.size());
    const auto count = fault_ == ModelFault::HugeServerCount ? HugeServerCount
                                                             : static_cast<std::uint32_t>(servers_.size());
    putU32(r.data() + 203, count);
    return r;
}

std::vector<std::uint8_t> DeviceModel::handleFrame(const std::uint8_t *frameBytes, std::size_t size)
{
    // An empty result means the frame gets no answer.
    if (frameBytes == nullptr || size < 3)
        return {};
    const std::uint8_t id = frameBytes[0];
    // The length is read low byte first; id 0xFF, length 0xFFFF and lengths beyond the bytes given
    // are rejected.
    const std::size_t length = frameBytes[1] | (static_cast<std::size_t>(frameBytes[2]) << 8);
    if (id == 0xFF || length == 0xFFFF || length > size - 3)
        return {};
    const std::uint8_t *data = frameBytes + 3;
    if (id == FrameProtocol)
        return configured_ ? answerProtocol(data, length) : std::vector<std::uint8_t>{};
    return answerService(id, data, length);
}

std::vector<std::uint8_t> DeviceModel::answerService(std::uint8_t id, const std::uint8_t *data,
                                                     std::size_t length)
{
    switch (id) {
    case FrameDeviceInfo: {
        const std::vector<std::uint8_t> record = infoRecord();
        return frame(FrameDeviceInfoAnswer, record.data(), record.size());
    }
    case FrameServerEntry: {
        // An index past the real list answers id 0 and a 0xFF-filled name rather than nothing.
        if (length < 4)
            return {};
        const std::uint32_t index = getU32(data);
        std::uint8_t entry[68];
        if (index < servers_.size()) {
            putU32(entry, servers_[index].id);
            std::memcpy(entry + 4, servers_[index].name.data(), 64);
        } else {
            putU32(entry, 0);
            std::memset(entry + 4, 0xFF, 64);
        }
        return frame(FrameServerEntryAnswer, entry, sizeof entry);
    }
    case FrameDateTime: {
        // Needs at least 14 bytes but uses the first six: year, month and day, each 16 bits low
        // byte first.
        if (length < 14)
            return {};
        const auto year = static_cast<std::uint16_t>(data[0] | data[1] << 8);
        const auto month = static_cast<std::uint16_t>(data[2] | data[3] << 8);
        const auto day = static_cast<std::uint16_t>(data[4] | data[5] << 8);
        // An out-of-range month or day leaves the stored date as it was and answers status 1; the
        // year is taken as given.
        if (month < 1 || month > 12 || day < 1 || day > 31)
            return fiveBytes(FrameDateTimeAnswer, serial_, 1);
        year_ = year;
        month_ = month;
        day_ = day;
        return fiveBytes(FrameDateTimeAnswer, serial_, 0);
    }
    case FrameRandomBytes:
        // The bytes seed nothing here: the model draws from the system generator.
        if (length < 32)
            return {};
        return fiveBytes(FrameRandomBytesAnswer, serial_, 0);
    case FrameModeByte:
        if (length < 1)
            return {};
        // Only the value 1 changes anything; it configures the device, and nothing here
        // unconfigures it.
        if (data[0] == 1)
            configured_ = true;
        return fiveBytes(FrameModeByteAnswer, configured_ ? 1u : 0xFFu, 0);
    default:
        return {};
    }
}

std::vector<std::uint8_t> DeviceModel::answerProtocol(const std::uint8_t *data, std::size_t length)
{
    if (length < 4)
        return {};
    const std::uint32_t messageId = getU32(data);
    const Exchange *exchange = findExchange(messageId);
    if (exchange == nullptr)
        return {};

    // Access records end in a digest made with the user's PIN and the date; the device
    // checks it with the PIN it knows and signs its own answer the same way.
    const bool access = messageId == MsgAccessServerNonce || messageId == MsgAccessServerConfirm;
    std::size_t messageLength = length;
    bool pinOk = true;
    if (access) {
        // A record too short for the digest leaves no message and fails the PIN check.
        if (length < SizeRecordDigest) {
            messageLength = 0;
            pinOk = false;
        } else {
            // The last SizeRecordDigest bytes are the server's digest; the rest is the message it
            // covers.
            messageLength = length - SizeRecordDigest;
            std::uint8_t digest[SizeRecordDigest];
            recordDigest(date(), pinBlock_.data(), data, messageLength, digest);
            pinOk = constantTimeEqual(digest, data + messageLength, SizeRecordDigest);
        }
    }

    std::vector<std::uint8_t> reply;
    // A message shorter than its request size skips its step and is refused; for access the wrong
    // PIN is counted here only then, since the access steps count it themselves when they run.
    if (messageLength >= exchange->requestSize) {
        switch (messageId) {
        case MsgAccessServerNonce: reply = accessServerNonce(data, pinOk); break;
        case MsgAccessServerConfirm: reply = accessServerConfirm(data, pinOk); break;
        case MsgRegistrationServerNonce: reply = registrationServerNonce(data); break;
        case MsgRegistrationServerData: reply = registrationServerData(data); break;
        case MsgReregistrationServerNonce: reply = reregistrationServerNonce(data); break;
        case MsgReregistrationServerData: reply = reregistrationServerData(data); break;
        case MsgResetServerNonce: reply = resetServerNonce(data); break;
        case MsgResetServerConfirm: reply = resetServerConfirm(data); break;
        case MsgPinChangeServerNonce: reply = pinChangeServerNonce(data); break;
        case MsgPinChangeServerData: reply = pinChangeServerData(data); break;
        default: break;
        }
    } else if (access && !pinOk && !blocked_) {
        countWrongPin();
    }

    if (reply.empty()) {
        // Refusal: the expected answer's id and size, the device id, then random bytes, so
        // that the server's check fails without the device revealing anything.
        endSession();
        // A refused first access step, say, gives bytes 0-3 the expected reply id, 4-7 the serial
        // and random bytes up to the reply size; ending the session drops any run in progress,
        // whichever step failed.
        reply.resize(exchange->replySize);
        putU32(reply.data(), exchange->reply);
        putU32(reply.data() + 4, serial_);
        randomFill(reply.data() + 8, reply.size() - 8);
    } else if (fault_ == ModelFault::BadMac) {
        reply[reply.size() - SizeMac] ^= 0x5A;
    }

    // Refusals get the digest too, so an access answer always ends in the device's digest made
    // with its own PIN block and date.
    if (access) {
        const std::size_t n = reply.size();
        reply.resize(n + SizeRecordDigest);
        recordDigest(date(), pinBlock_.data(), reply.data(), n, reply.data() + n);
    }
    std::vector<std::uint8_t> out = frame(FrameProtocol, reply.data(), reply.size());
    // Only the unframed copy is wiped; out still holds the reply.
    wipeVector(reply);
    return out;
}

// ---- steps shared by the protocols ----------------------------------------------------------

std::unique_ptr<DeviceModel::Session> DeviceModel::openSession(const std::uint8_t *msg, std::uint32_t msgId,
                                                               ProtocolKeyKind kind, const std::uint8_t *keyA,
                                                               const std::uint8_t *keyB,
                                                               const std::uint8_t *x) const
{
    // Message layout: id at bytes 0-3, server id at 4-7, the server nonce from 8 and its MAC from
    // 16.
    auto s = std::make_unique<Session>();
    s->serverId = getU32(msg + 4);
    std::memcpy(s->serverNonce, msg + 8, SizeNonce);
    // The stored date, set by the date request, enters the key derivation.
    deriveProtocolKeys(kind, keyA, keyB, date(), s->serverId, serial_, x, s->ko, s->ki);
    std::uint8_t mac[SizeMac];
    macServerFirst(s->ko, msgId, s->serverId, serial_, s->serverNonce, mac);
    // On failure nothing is kept: the session made here is freed and wiped, and session_ is
    // untouched.
    if (!constantTimeEqual(mac, msg + 16, SizeMac))
        return nullptr;
    randomFill(s->deviceNonce, SizeNonce);
    return s;
}

std::vector<std::uint8_t> DeviceModel::answerFirst(std::unique_ptr<Session> s, std::uint32_t replyId,
                                                   std::uint32_t next)
{
    const std::uint8_t *payload = s->sentLength > 0 ? s->sentPayload : nullptr;
    // Reply: id, serial, device nonce from byte 8, the encrypted payload if any from byte 16, then
    // the MAC over both nonces and the payload.
    std::vector<std::uint8_t> reply(16 + s->sentLength + SizeMac);
    putU32(reply.data(), replyId);
    putU32(reply.data() + 4, serial_);
    std::memcpy(reply.data() + 8, s->deviceNonce, SizeNonce);
    if (payload != nullptr)
        std::memcpy(reply.data() + 16, payload, s->sentLength);
    macDevice(s->ki, replyId, serial_, s->serverId, s->deviceNonce, s->serverNonce, payload, s->sentLength,
              reply.data() + 16 + s->sentLength);
    s->expected = next;
    // Replaces any run in progress, so a new first step abandons the previous one.
    session_ = std::move(s);
    return reply;
}

DeviceModel::Session *DeviceModel::continueSession(const std::uint8_t *msg, std::uint32_t msgId,
                                                   std::size_t payloadLength) const
{
    Session *s = session_.get();
    // The run must wait for exactly this message from the same server; on failure the session
    // stays until answerProtocol's refusal ends it.
    if (s == nullptr || s->expected != msgId || getU32(msg + 4) != s->serverId)
        return nullptr;
    std::uint8_t mac[SizeMac];
    // The MAC covers the server's payload from byte 8 and the payload the device sent in its first
    // reply, and it follows the server's payload in the message.
    macServerReply(s->ko, msgId, s->serverId, serial_, s->serverNonce, s->deviceNonce,
                   payloadLength > 0 ? msg + 8 : nullptr, payloadLength,
                   s->sentLength > 0 ? s->sentPayload : nullptr, s->sentLength, mac);
    if (!constantTimeEqual(mac, msg + 8 + payloadLength, SizeMac))
        return nullptr;
    return s;
}

std::vector<std::uint8_t> DeviceModel::confirmReply(const Session &s, std::uint32_t replyId,
                                                    const std::uint8_t *payload, std::size_t length) const
{
    // Id, serial, then from byte 8 the MAC over both nonces and the payload the server sent,
    // binding the confirmation to that data.
    std::vector<std::uint8_t> reply(SizeDeviceConfirm);
    putU32(reply.data(), replyId);
    putU32(reply.data() + 4, serial_);
    macDevice(s.ki, replyId, serial_, s.serverId, s.deviceNonce, s.serverNonce, payload, length,
              reply.data() + 8);
    return reply;
}

// ---- access ----------------------------------------------------------------------------

std::vector<std::uint8_t> DeviceModel::accessServerNonce(const std::uint8_t *msg, bool pinOk)
{
    // A blocked device refuses without counting a wrong PIN.
    if (blocked_)
        return {};
    if (!pinOk) {
        countWrongPin();
        return {};
    }
    // A correct digest clears the counter even when the server is unknown or the device is not
    // registered.
    wrongPins_ = 0;
    const ModelAuthServer *server = findServer(getU32(msg + 4));
    if (server == nullptr || state_ != StateRegistered)
        return {};
    auto s = openSession(msg, MsgAccessServerNonce, ProtocolKeyKind::Access, server->deviceServerKey.data(),
                         deviceKey_.data(), nullptr);
    if (!s)
        return {};
    return answerFirst(std::move(s), MsgAccessDeviceNonce, MsgAccessServerConfirm);
}

std::vector<std::uint8_t> DeviceModel::accessServerConfirm(const std::uint8_t *msg, bool pinOk)
{
    if (blocked_)
        return {};
    if (!pinOk) {
        countWrongPin();
        return {};
    }
    const Session *s = continueSession(msg, MsgAccessServerConfirm, 0);
    if (s == nullptr)
        return {};
    std::vector<std::uint8_t> reply = confirmReply(*s, MsgAccessDeviceConfirm, nullptr, 0);
    // Counted only after the second step's MAC checked out.
    ++accessCount_;
    endSession();
    return reply;
}

// ---- registrations -----------------------------------------------------------------------

std::vector<std::uint8_t> DeviceModel::registrationServerNonce(const std::uint8_t *msg)
{
    // Only a device registered nowhere takes a primary registration; a further computer
    // registers it with the registration code.
    if (state_ != StateNotRegistered)
        return {};
    auto s = openSession(msg, MsgRegistrationServerNonce, ProtocolKeyKind::Registration,
                         prov_.registrationMasterA.data(), prov_.registrationMasterB.data(), nullptr);
    if (!s)
        return {};
    // The device key goes out encrypted under ki with the device nonce.
    std::memcpy(s->sentPayload, deviceKey_.data(), SizeKey);
    payloadEncrypt(s->ki, s->deviceNonce, s->sentPayload, SizeKey);
    s->sentLength = SizeKey;
    return answerFirst(std::move(s), MsgRegistrationDeviceKey, MsgRegistrationServerData);
}

std::vector<std::uint8_t> DeviceModel::registrationServerData(const std::uint8_t *msg)
{
    const Session *s = continueSession(msg, MsgRegistrationServerData, SizeRegistrationPayload);
    if (s == nullptr)
        return {};
    const std::uint8_t *encrypted = msg + 8;
    // server id, server description, Kd, device description, PIN block, registration code
    std::uint8_t p[SizeRegistrationPayload];
    std::memcpy(p, encrypted, sizeof p);
    payloadDecrypt(s->ko, s->serverNonce, p, sizeof p);
    // Payload offsets: server id 0-3, server description 4-67, Kd 68-99, device description
    // 100-163, PIN block 164-179, registration code 180-195; the id must match the run's and
    // isUnsetPinBlock must not reject the PIN block.
    if (getU32(p) != s->serverId || isUnsetPinBlock(p + 164)) {
        gostWipe(p, sizeof p);
        return {};
    }
    ModelAuthServer server;
    server.id = s->serverId;
    std::memcpy(server.name.data(), p + 4, 64);
    std::memcpy(server.deviceServerKey.data(), p + 68, 32);
    // A primary registration replaces every listed server with this one.
    servers_.assign(1, server);
    // Only the local copy's key is wiped; the stored entry keeps its own.
    gostWipe(server.deviceServerKey.data(), server.deviceServerKey.size());
    std::memcpy(name_.data(), p + 100, 64);
    std::memcpy(pinBlock_.data(), p + 164, 16);
    std::memcpy(registrationCode_.data(), p + 180, 16);
    gostWipe(p, sizeof p);
    // Registration also lifts any block and clears the wrong-PIN counter.
    state_ = StateRegistered;
    blocked_ = false;
    wrongPins_ = 0;

    std::vector<std::uint8_t> reply =
        confirmReply(*s, MsgRegistrationDeviceConfirm, encrypted, SizeRegistrationPayload);
    endSession();
    return reply;
}

std::vector<std::uint8_t> DeviceModel::reregistrationServerNonce(const std::uint8_t *msg)
{
    if (state_ != StateRegistered)
        return {};
    // The registration code enters the derivation, so only a server that knows it produces a
    // matching MAC.
    auto s = openSession(msg, MsgReregistrationServerNonce, ProtocolKeyKind::Reregistration,
                         prov_.registrationMasterA.data(), prov_.registrationMasterB.data(),
                         registrationCode_.data());
    if (!s)
        return {}; // a wrong registration code shows here
    // The device name and then its key are encrypted together as one payload.
    std::memcpy(s->sentPayload, name_.data(), SizeDescription);
    std::memcpy(s->sentPayload + SizeDescription, deviceKey_.data(), SizeKey);
    payloadEncrypt(s->ki, s->deviceNonce, s->sentPayload, SizeReregistrationPayload);
    s->sentLength = SizeReregistrationPayload;
    return answerFirst(std::move(s), MsgReregistrationDeviceData, MsgReregistrationServerData);
}

std::vector<std::uint8_t> DeviceModel::reregistrationServerData(const std::uint8_t *msg)
{
    const Session *s = continueSession(msg, MsgReregistrationServerData, SizeReregistrationPayload);
    if (s == nullptr)
        return {};
    const std::uint8_t *encrypted = msg + 8;
    // server description (64), Kd (32)
    std::uint8_t p[SizeReregistrationPayload];
    std::memcpy(p, encrypted, sizeof p);
    payloadDecrypt(s->ko, s->serverNonce, p, sizeof p);
    ModelAuthServer server;
    server.id = s->serverId;
    std::memcpy(server.name.data(), p, 64);
    std::memcpy(server.deviceServerKey.data(), p + 64, 32);
    gostWipe(p, sizeof p);
    auto existing = std::find_if(servers_.begin(), servers_.end(),
                                 [&](const ModelAuthServer &e) { return e.id == server.id; });
    // A server already listed under that id gets its name and key replaced; a new one is appended.
    if (existing != servers_.end())
        *existing = server;
    else
        servers_.push_back(server);
    gostWipe(server.deviceServerKey.data(), server.deviceServerKey.size());

    std::vector<std::uint8_t> reply =
        confirmReply(*s, MsgReregistrationDeviceConfirm, encrypted, SizeReregistrationPayload);
    endSession();
    return reply;
}

// ---- reset and PIN change -------------------------------------------------------------------

std::vector<std::uint8_t> DeviceModel::resetServerNonce(const std::uint8_t *msg)
{
    const ModelAuthServer *server = findServer(getU32(msg + 4));
    if (server == nullptr)
        return {};
    // Derived from this server's key, the device key and the registration code.
    auto s = openSession(msg, MsgResetServerNonce, ProtocolKeyKind::Reset, server->deviceServerKey.data(),
                         deviceKey_.data(), registrationCode_.data());
    if (!s)
        return {}; // a wrong registration code shows here
    return answerFirst(std::move(s), MsgResetDeviceNonce, MsgResetServerConfirm);
}

std::vector<std::uint8_t> DeviceModel::resetServerConfirm(const std::uint8_t *msg)
{
    const Session *s = continueSession(msg, MsgResetServerConfirm, 0);
    if (s == nullptr)
        return {};
    auto gone = std::find_if(servers_.begin(), servers_.end(),
                             [&](const ModelAuthServer &e) { return e.id == s->serverId; });
    // The server that ran the reset is forgotten, its key wiped first.
    if (gone != servers_.end()) {
        gostWipe(gone->deviceServerKey.data(), gone->deviceServerKey.size());
        servers_.erase(gone);
    }
    // Only when the last server goes does the device return to not registered.
    if (servers_.empty())
        state_ = StateNotRegistered;
    std::vector<std::uint8_t> reply = confirmReply(*s, MsgResetDeviceConfirm, nullptr, 0);
    endSession();
    return reply;
}

std::vector<std::uint8_t> DeviceModel::pinChangeServerNonce(const std::uint8_t *msg)
{
    const ModelAuthServer *server = findServer(getU32(msg + 4));
    if (server == nullptr)
        return {};
    // X is the current PIN (not accepted while blocked) or the registration code (unlock).
    const auto open = [&](const Block16 &x) {
        return openSession(msg, MsgPinChangeServerNonce, ProtocolKeyKind::Reset, server->deviceServerKey.data(),
                           deviceKey_.data(), x.data());
    };
    std::unique_ptr<Session> s;
    // A blocked device skips the PIN, so only the registration code can open the run.
    if (!blocked_)
        s = open(pinBlock_);
    if (!s) {
        // Tried when the PIN gave no matching MAC or the device is blocked; success marks the run
        // as an unlock.
        s = open(registrationCode_);
        if (s)
            s->unlocking = true;
    }
    if (!s) {
        // A wrong current PIN counts like a wrong PIN at access, so that the PIN change
        // cannot be used to try PINs without limit.
        if (!blocked_)
            countWrongPin();
        return {};
    }
    return answerFirst(std::move(s), MsgPinChangeDeviceNonce, MsgPinChangeServerData);
}

std::vector<std::uint8_t> DeviceModel::pinChangeServerData(const std::uint8_t *msg)
{
    const Session *s = continueSession(msg, MsgPinChangeServerData, SizePinBlock);
    if (s == nullptr)
        return {};
    const std::uint8_t *encrypted = msg + 8;
    Block16 pin;
    std::memcpy(pin.data(), encrypted, SizePinBlock);
    payloadDecrypt(s->ko, s->serverNonce, pin.data(), SizePinBlock);
    // A block that isUnsetPinBlock rejects is refused and the old PIN stays.
    if (isUnsetPinBlock(pin.data())) {
        gostWipe(pin.data(), pin.size());
        return {};
    }
    pinBlock_ = pin;
    gostWipe(pin.data(), pin.size());
    wrongPins_ = 0;
    // Only a run proven with the registration code lifts a block.
    if (s->unlocking)
        blocked_ = false;

    std::vector<std::uint8_t> reply = confirmReply(*s, MsgPinChangeDeviceConfirm, encrypted, SizePinBlock);
    endSession();
    return reply;
}

// ---- persistent state -------------------------------------------------------------------------

std::vector<std::uint8_t> DeviceModel::saveState() const
{
    std::vector<std::uint8_t> out(StateHeadSize + servers_.size() * StateEntrySize);
    std::uint8_t *p = out.data();
    std::memcpy(p, StateMagic, 4);
    p[4] = StateVersion;
    putU32(p + 5, serial_);
    p[9] = static_cast<std::uint8_t>(type_);
    p[10] = configured_ ? 1 : 0;
    p[11] = state_;
    p[12] = blocked_ ? 1 : 0;
    // Both fit a byte, since maxTries_ is clamped to 255 and the counter never passes it.
    p[13] = static_cast<std::uint8_t>(wrongPins_);
    p[14] = static_cast<std::uint8_t>(maxTries_);
    putU16(p + 15, day_);
    putU16(p + 17, month_);
    putU16(p + 19, year_);
    p += 21;
    std::memcpy(p, name_.data(), 64);
    std::memcpy(p + 64, deviceKey_.data(), 32);
    std::memcpy(p + 96, pinBlock_.data(), 16);
    std::memcpy(p + 112, registrationCode_.data(), 16);
    // The count is saved in 16 bits, and restoreState accepts at most MaxServers.
    putU16(p + 128, static_cast<std::uint16_t>(servers_.size()));
    p += 130;
    for (const ModelAuthServer &s : servers_) {
        putU32(p, s.id);
        std::memcpy(p + 4, s.name.data(), 64);
        std::memcpy(p + 68, s.deviceServerKey.data(), 32);
        p += StateEntrySize;
    }
    return out;
}

bool DeviceModel::restoreState(const std::vector<std::uint8_t> &state)
{
    // Every field is checked before anything changes, so a rejected state leaves the model as it
    // was.
    if (state.size() < StateHeadSize)
        return false;
    const std::uint8_t *p = state.data();
    if (std::memcmp(p, StateMagic, 4) != 0 || p[4] != StateVersion)
        return false;
    const std::uint8_t type = p[9];
    const std::uint8_t configured = p[10];
    const std::uint8_t registration = p[11];
    const std::uint8_t blocked = p[12];
    const std::uint8_t wrong = p[13];
    const std::uint8_t tries = p[14];
    // Server count at byte 149, after the 21-byte head and 128 bytes of name and secrets.
    const std::size_t count = p[149] | (static_cast<std::size_t>(p[150]) << 8);
    // The size must match the count exactly, 351 bytes for two servers; serial, type and date are
    // taken as stored.
    if (configured > 1 || blocked > 1 || tries == 0 || wrong > tries
        || (registration != StateNotRegistered && registration != StateRegistered) || count > MaxServers
        || state.size() != StateHeadSize + count * StateEntrySize)
        return false;

    // A restore abandons any run in progress.
    endSession();
    serial_ = getU32(p + 5);
    type_ = type;
    configured_ = configured == 1;
    state_ = registration;
    blocked_ = blocked == 1;
    wrongPins_ = wrong;
    maxTries_ = tries;
    day_ = static_cast<std::uint16_t>(p[15] | p[16] << 8);
    month_ = static_cast<std::uint16_t>(p[17] | p[18] << 8);
    year_ = static_cast<std::uint16_t>(p[19] | p[20] << 8);
    p += 21;
    std::memcpy(name_.data(), p, 64);
    std::memcpy(deviceKey_.data(), p + 64, 32);
    std::memcpy(pinBlock_.data(), p + 96, 16);
    std::memcpy(registrationCode_.data(), p + 112, 16);
    p += 130;
    // The old keys are wiped before the list is rebuilt from the record.
    for (ModelAuthServer &s : servers_)
        gostWipe(s.deviceServerKey.data(), s.deviceServerKey.size());
    servers_.assign(count, ModelAuthServer{});
    for (ModelAuthServer &s : servers_) {
        s.id = getU32(p);
        std::memcpy(s.name.data(), p + 4, 64);
        std::memcpy(s.deviceServerKey.data(), p + 68, 32);
        p += StateEntrySize;
    }
    return true;
}

} // namespace Vorlen::Emulator
