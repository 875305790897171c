#include "AuthServerManager.h"

#include "AuthenticationProtocolInstance.h"
#include "CryptoProtocol.h"
#include "CryptoProtocolPrimitives.h"
#include "OperationRun.h"
#include "ProtocolRecord.h"
#include "SecretBytes.h"
#include "SharedDatabase.h"

#include <QString>

#include <cstring>
#include <functional>

namespace Vorlen::Core::AuthenticationServer {

namespace {

// Upper bounds of one receive: the answer ends at the end of the record its head announces.
constexpr std::size_t kSecondAnswerSize = 43;
constexpr std::size_t kRegistrationFirstAnswer = 147;
constexpr std::size_t kReregistrationFirstAnswer = 211;
constexpr std::size_t kShortFirstAnswer = 51; // reset and PIN change

// The device's answers of one run: the receive's upper bound and the size the message has.
struct AnswerSize {
    std::size_t capacity;
    std::size_t message;
};
constexpr AnswerSize kRegistrationFirst{kRegistrationFirstAnswer, SizeRegistrationDeviceKey};
constexpr AnswerSize kReregistrationFirst{kReregistrationFirstAnswer, SizeReregistrationDeviceData};
constexpr AnswerSize kShortFirst{kShortFirstAnswer, SizeDeviceNonce};
constexpr AnswerSize kSecond{kSecondAnswerSize, SizeDeviceConfirm};

[[noreturn]] void failStep(int rc)
{
    throw OperationError(errorCodeOfCryptoResult(rc));
}

// Throws for a failed run (rc), and for a run in which a device other than the one asked for
// (expectedId) proved itself: what it returned belongs to that other device.
void requireRunResult(int rc, std::uint32_t deviceId, std::uint32_t expectedId, int wrongDevice)
{
    if (rc == CryptoResultOk && deviceId != expectedId)
        rc = wrongDevice;
    if (rc != CryptoResultOk)
        failStep(rc);
}

// Sends `message` as a record (id byte 8, length, message).
void sendMessage(DeviceChannel &channel, const SecretBytes &message)
{
    const SecretBytes record = toProtocolRecord(message);
    if (record.empty() || !channel.sendRecord(record))
        throw OperationError(ErrorCode::DeviceSend, channel.path());
}

// Receives one record of at most `size.capacity` bytes into `message` (its payload). Every
// answer of these runs has a fixed size: a head that announces any other length than the
// step's message (one byte more, padding taken for data, or fewer) is refused as it stands,
// before the bytes reach a step that would ignore or miss some of them.
void receiveMessage(DeviceChannel &channel, AnswerSize size, SecretBytes &message)
{
    SecretBytes record;
    if (!channel.receiveRecord(size.capacity, record))
        throw OperationError(ErrorCode::DeviceReceive, channel.path());
    const std::uint8_t *payload = nullptr;
    std::size_t length = 0;
    if (!protocolRecordMessage(record, &payload, &length))
        throw OperationError(ErrorCode::RecordFormat);
    const std::size_t announced = std::size_t(record[1]) | std::size_t(record[2]) << 8;
    if (announced != size.message || length != announced)
        throw OperationError(ErrorCode::DataSize);
    message.assign(payload, payload + length);
}

// Runs a step and throws the mapped error when it fails.
void step(AuthenticationProtocolInstance &instance, CryptoStep stepFunction, const SecretBytes &input,
          SecretBytes &output)
{
    const int rc = instance.runStep(stepFunction, input.data(), input.size(), output);
    if (rc != CryptoResultOk)
        failStep(rc);
}

// Builds a request with the builder's size query first.
template <typename Build>
SecretBytes buildRequest(Build build)
{
    std::size_t size = 0;
    build(nullptr, size);
    SecretBytes request(size, 0);
    if (build(request.data(), size) != CryptoResultOk)
        failStep(CryptoResultIllegalParam);
    request.resize(size);
    return request;
}

// What a run stores around the message on which the device commits (the second server
// message): `beforeCommit` writes what the device is about to hold, so that a crash or a
// lost answer from then on leaves it known to the database; `unsent` undoes that when the
// message never left (the device cannot have acted on it).
struct CommitHooks {
    std::function<void()> beforeCommit;
    std::function<void()> unsent;
};

// The three exchanges common to the four registration-side runs: first step on the
// request, then two rounds with the device. Returns the output of the third step.
SecretBytes exchange(AuthenticationProtocolInstance &instance, DeviceChannel &channel, const SecretBytes &request,
                      CryptoStep first, CryptoStep second, CryptoStep third, AnswerSize firstAnswer,
                      const CommitHooks &hooks = {})
{
    SecretBytes out1, in1, out2, in2, result;
    step(instance, first, request, out1);
    sendMessage(channel, out1);
    receiveMessage(channel, firstAnswer, in1);
    step(instance, second, in1, out2);
    if (hooks.beforeCommit)
        hooks.beforeCommit();
    try {
        sendMessage(channel, out2);
    } catch (const OperationError &) {
        if (hooks.unsent)
            hooks.unsent();
        throw;
    }
    receiveMessage(channel, kSecond, in2);
    step(instance, third, in2, result);
    return result;
}

// The device that the context's last checked message came from must be the one asked for.
void requirePeer(const CryptoProtocolContext_ &ctx, std::uint32_t expectedId, int wrongDevice)
{
    if (ctx.peerId != expectedId)
        failStep(wrongDevice);
}

// A protocol instance initialised for one run against the database at `path`.
struct RunInstance {
    AuthenticationProtocolInstance instance;
    RunInstance(const std::string &path, const RegistrationTime &time) { instance.Initialize(path, time); }
};

SecretKey storedDeviceKey(std::uint32_t deviceId)
{
    SecretKey key;
    SharedDatabase::instance().readDeviceKey(deviceId, std::span<std::uint8_t, 32>(key.data(), 32));
    return key;
}

} // namespace

AuthServerManager::AuthServerManager(const std::string &dbPath)
    : path_(dbPath)
{
    db_.open(QString::fromStdString(path_));
}

AuthServerManager::~AuthServerManager()
{
    db_.close();
}

bool AuthServerManager::isDeviceRegistered(std::uint32_t id)
{
    return db_.isDeviceRegistered(id);
}

bool AuthServerManager::isAuthServerRegistered()
{
    return db_.isAuthServerRegistered();
}

void AuthServerManager::registerAuthServer(const AuthServerRecord &record)
{
    db_.registerAuthServer(record);
}

void AuthServerManager::readAuthServer(AuthServerRecord &record)
{
    db_.readAuthServer(record);
}

std::optional<PendingOperation> AuthServerManager::pendingOperation(std::uint32_t id)
{
    return db_.readPending(id);
}

void AuthServerManager::confirmPending(std::uint32_t id)
{
    db_.clearPending(id);
}

void AuthServerManager::confirmPendingPin(std::uint32_t id)
{
    const std::optional<PendingOperation> pending = db_.readPending(id);
    if (pending && pending->kind == PendingOperation::Kind::PinChange)
        db_.clearPending(id);
}

void AuthServerManager::markRollback(const PendingOperation &pending)
{
    PendingOperation rollback = pending;
    rollback.stage = PendingOperation::Stage::RollingBack;
    db_.writePending(rollback);
}

void AuthServerManager::forgetDevice(std::uint32_t id)
{
    db_.forgetDevice(id);
}

Outcome<NoOutput> AuthServerManager::access(DeviceChannel &channel, const AccessParams &params)
{
    return runAccess(path_, channel, params);
}

Outcome<RegistrationOutput> AuthServerManager::primaryRegistration(DeviceChannel &channel,
                                                                   const RegistrationParams &params)
{
    return captureOutcome<RegistrationOutput>([&] {
        RunInstance run(path_, params.time);
        const SecretBytes request = buildRequest([&](std::uint8_t *out, std::size_t &size) {
            return buildRegistrationRequest(params.deviceId, params.description.data(), params.serverPin.data(),
                                            params.devicePin.data(), out, size);
        });
        CommitHooks hooks;
        hooks.beforeCommit = [&] {
            // The row and the code and PIN the user has yet to receive, before the device
            // takes the registration.
            CryptoProtocolContext_ &ctx = run.instance.context();
            requirePeer(ctx, params.deviceId, CryptoResultRegistrationFailed);
            SecretKey wrappedKey;
            wrapKey(ctx.wrappingKey, ctx.devicePayload, wrappedKey.data());
            PendingOperation pending;
            pending.deviceId = params.deviceId;
            pending.kind = PendingOperation::Kind::Registration;
            std::memcpy(pending.registrationCode.data(), ctx.registrationCode, pending.registrationCode.size());
            std::memcpy(pending.pin.data(), ctx.devicePin, pending.pin.size());
            SharedDatabase::instance().registerDeviceWithPending(
                params.deviceId, std::span<const std::uint8_t, 32>(wrappedKey), params.time, params.description,
                &pending);
        };
        hooks.unsent = [&] { SharedDatabase::instance().forgetDevice(params.deviceId); };
        const SecretBytes result = exchange(run.instance, channel, request, registrationStep1, registrationStep2,
                                            registrationStep3, kRegistrationFirst, hooks);

        std::uint32_t deviceId = 0;
        SecretKey wrappedKey;
        RegistrationOutput output;
        const int rc = readRegistrationResult(result.data(), result.size(), &deviceId, wrappedKey.data(),
                                              output.devicePin.data(), output.registrationCode.data());
        requireRunResult(rc, deviceId, params.deviceId, CryptoResultRegistrationFailed);
        return output;
    });
}

Outcome<NoOutput> AuthServerManager::reregistration(DeviceChannel &channel, const ReregistrationParams &params)
{
    return captureOutcome<NoOutput>([&] {
        RunInstance run(path_, params.time);
        const SecretBytes request = buildRequest([&](std::uint8_t *out, std::size_t &size) {
            return buildReregistrationRequest(params.serverPin.data(), params.deviceId,
                                              params.registrationCode.data(), out, size);
        });
        CommitHooks hooks;
        hooks.beforeCommit = [&] {
            // The row before the device adds this computer: nothing is left for the user to
            // receive, and a row the device never took is dropped by the plug-in check.
            CryptoProtocolContext_ &ctx = run.instance.context();
            requirePeer(ctx, params.deviceId, CryptoResultReregistrationFailed);
            SecretKey wrappedKey;
            wrapKey(ctx.wrappingKey, ctx.devicePayload + SizeDescription, wrappedKey.data());
            SharedDatabase::instance().registerDeviceWithPending(
                params.deviceId, std::span<const std::uint8_t, 32>(wrappedKey), params.time,
                std::span<const std::uint8_t, 64>(ctx.devicePayload, SizeDescription), nullptr);
        };
        hooks.unsent = [&] { SharedDatabase::instance().forgetDevice(params.deviceId); };
        const SecretBytes result = exchange(run.instance, channel, request, reregistrationStep1,
                                            reregistrationStep2, reregistrationStep3, kReregistrationFirst,
                                            hooks);

        DescriptionBytes description{};
        SecretKey wrappedKey;
        const int rc = readReregistrationResult(result.data(), result.size(), description.data(), wrappedKey.data());
        if (rc != CryptoResultOk)
            failStep(rc);
    });
}

Outcome<NoOutput> AuthServerManager::resetRegistration(DeviceChannel &channel, const ResetParams &params)
{
    return captureOutcome<NoOutput>([&] {
        RunInstance run(path_, params.time);
        const SecretKey storedKey = storedDeviceKey(params.deviceId);
        const SecretBytes request = buildRequest([&](std::uint8_t *out, std::size_t &size) {
            return buildResetRequest(params.deviceId, params.registrationCode.data(), storedKey.data(),
                                     params.serverPin.data(), out, size);
        });
        const SecretBytes verdict =
            exchange(run.instance, channel, request, resetStep1, resetStep2, resetStep3, kShortFirst);

        std::uint32_t deviceId = 0;
        const int rc =
            readVerdict(verdict.data(), verdict.size(), MsgResetVerdict, CryptoResultResetTerminate, &deviceId);
        requireRunResult(rc, deviceId, params.deviceId, CryptoResultResetTerminate);
        SharedDatabase::instance().forgetDevice(params.deviceId);
    });
}

Outcome<PinBlock> AuthServerManager::changePin(DeviceChannel &channel, const PinChangeParams &params)
{
    return captureOutcome<PinBlock>([&] {
        RunInstance run(path_, params.time);
        const SecretKey storedKey = storedDeviceKey(params.deviceId);
        const SecretBytes request = buildRequest([&](std::uint8_t *out, std::size_t &size) {
            return buildPinChangeRequest(params.deviceId, params.x.data(), storedKey.data(), params.serverPin.data(),
                                         params.newPin.data(), out, size);
        });
        CommitHooks hooks;
        hooks.beforeCommit = [&] {
            // A generated PIN exists only here until the user sees it.
            PinBlock pin;
            std::memcpy(pin.data(), run.instance.context().devicePin, pin.size());
            SharedDatabase::instance().recordPendingPin(params.deviceId, pin);
        };
        hooks.unsent = [&] { SharedDatabase::instance().clearPendingPin(params.deviceId); };
        const SecretBytes result = exchange(run.instance, channel, request, pinChangeStep1, pinChangeStep2,
                                            pinChangeStep3, kShortFirst, hooks);

        std::uint32_t deviceId = 0;
        PinBlock newPin;
        const int rc = readPinChangeResult(result.data(), result.size(), &deviceId, newPin.data());
        requireRunResult(rc, deviceId, params.deviceId, CryptoResultPinResetFailed);
        return newPin;
    });
}

} // namespace Vorlen::Core::AuthenticationServer
