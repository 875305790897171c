#include "AuthServerManager.h"

#include "AuthenticationProtocolInstance.h"
#include "CryptoProtocol.h"
#include "ProtocolRecord.h"
#include "SecretBytes.h"
#include "SharedDatabase.h"
#include "VorlenDevice.h"

#include <QString>

#include <cstring>

namespace Vorlen::Core::AuthenticationServer {

namespace {

// Upper bounds of one receive: the answer ends at the end of the record its head announces.
constexpr std::size_t kSecondAnswerSize = 43;
constexpr std::size_t kRegistrationFirstAnswer = 147;
constexpr std::size_t kReregistrationFirstAnswer = 211;
constexpr std::size_t kShortFirstAnswer = 51; // reset and PIN change

[[noreturn]] void failStep(int rc)
{
    throw Error{cryptoResultErrorCode(rc), std::string()};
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

// One run's device channel: the open device and the record exchange with the checks of
// the runs. The device closes with the object, on every path.
class RunChannel {
public:
    explicit RunChannel(const std::string &path)
        : device_(path)
    {
        if (!device_.open(DeviceReadWrite))
            throw Error{ErrorDeviceOpen, path};
    }

    // Sends `message` as a record (id byte 8, length, message).
    void send(const std::vector<std::uint8_t> &message)
    {
        if (!device_.send(toProtocolRecord(message)))
            throw Error{ErrorDeviceSend, device_.path()};
    }

    // Receives one record of at most `expected` bytes into `message` (its payload, as long
    // as the head announces, bounded by what arrived).
    void receive(std::size_t expected, SecretBytes &message)
    {
        SecretBytes frame;
        if (!device_.receive(frame.vector(), expected))
            throw Error{ErrorDeviceReceive, device_.path()};
        const std::uint8_t *payload = nullptr;
        std::size_t length = 0;
        if (!protocolRecordMessage(frame.vector(), &payload, &length))
            throw Error{ErrorRecordFormat, std::string()};
        message.vector().assign(payload, payload + length);
    }

private:
    VorlenDevice device_;
};

// Runs a step and throws the mapped Error when it fails.
void step(AuthenticationProtocolInstance &instance, CryptoStep stepFunction, const SecretBytes &input,
          SecretBytes &output)
{
    const int rc = instance.runStep(stepFunction, input.data(), input.size(), output.vector());
    if (rc != CryptoResultOk)
        failStep(rc);
}

// Builds a request with the builder's size query first.
template <typename Build>
void buildRequest(SecretBytes &request, Build build)
{
    std::size_t size = 0;
    build(nullptr, size);
    request.vector().assign(size, 0);
    if (build(request.data(), size) != CryptoResultOk)
        failStep(CryptoResultIllegalParam);
    request.vector().resize(size);
}

// The three exchanges common to every run: first step on the request, then two rounds
// with the device. `result` is the output of the third step.
void exchange(AuthenticationProtocolInstance &instance, RunChannel &channel, const SecretBytes &request,
              CryptoStep first, CryptoStep second, CryptoStep third, std::size_t firstAnswerSize,
              SecretBytes &result)
{
    SecretBytes out1, in1, out2, in2;
    step(instance, first, request, out1);
    channel.send(out1.vector());
    channel.receive(firstAnswerSize, in1);
    step(instance, second, in1, out2);
    channel.send(out2.vector());
    channel.receive(kSecondAnswerSize, in2);
    step(instance, third, in2, result);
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

void AuthServerManager::primaryRegistration(RegistrationParams &params)
{
    AuthenticationProtocolInstance instance;
    instance.Initialize(path_, params.time);
    RunChannel channel(params.devicePath);

    SecretBytes request;
    buildRequest(request, [&](std::uint8_t *out, std::size_t &size) {
        return buildRegistrationRequest(params.deviceId, params.description.data(), params.serverPin.data(),
                                        params.devicePin.data(), out, size);
    });
    SecretBytes result;
    exchange(instance, channel, request, registrationStep1, registrationStep2, registrationStep3,
             kRegistrationFirstAnswer, result);

    std::uint32_t deviceId = 0;
    std::uint8_t wrappedKey[SizeKey];
    PinBlockBytes pin{};
    PinBlockBytes code{};
    WipeOnExit wipeKey(wrappedKey, sizeof wrappedKey);
    WipeOnExit wipePin(pin);
    WipeOnExit wipeCode(code);
    const int rc = readRegistrationResult(result.data(), result.size(), &deviceId, wrappedKey, pin.data(), code.data());
    requireRunResult(rc, deviceId, params.deviceId, CryptoResultRegistrationFailed);

    SharedDatabase::instance().registerDevice(params.deviceId, std::span<const std::uint8_t, 32>(wrappedKey, 32),
                                              params.time, params.description);
    params.devicePin = pin;
    params.registrationCode = code;
}

void AuthServerManager::reregistration(ReregistrationParams &params)
{
    AuthenticationProtocolInstance instance;
    instance.Initialize(path_, params.time);
    RunChannel channel(params.devicePath);

    SecretBytes request;
    buildRequest(request, [&](std::uint8_t *out, std::size_t &size) {
        return buildReregistrationRequest(params.serverPin.data(), params.deviceId,
                                          params.registrationCode.data(), out, size);
    });
    SecretBytes result;
    exchange(instance, channel, request, reregistrationStep1, reregistrationStep2, reregistrationStep3,
             kReregistrationFirstAnswer, result);

    std::uint8_t description[SizeDescription];
    std::uint8_t wrappedKey[SizeKey];
    WipeOnExit wipeKey(wrappedKey, sizeof wrappedKey);
    const int rc = readReregistrationResult(result.data(), result.size(), description, wrappedKey);
    if (rc != CryptoResultOk)
        failStep(rc);
    SharedDatabase::instance().registerDevice(params.deviceId, std::span<const std::uint8_t, 32>(wrappedKey, 32),
                                              params.time,
                                              std::span<const std::uint8_t, 64>(description, SizeDescription));
}

void AuthServerManager::resetRegistration(ResetParams &params)
{
    AuthenticationProtocolInstance instance;
    instance.Initialize(path_, params.time);
    RunChannel channel(params.devicePath);

    std::uint8_t storedKey[SizeKey] = {};
    WipeOnExit wipeKey(storedKey, sizeof storedKey);
    SharedDatabase::instance().readDeviceKey(params.deviceId, std::span<std::uint8_t, 32>(storedKey, 32));

    SecretBytes request;
    buildRequest(request, [&](std::uint8_t *out, std::size_t &size) {
        return buildResetRequest(params.deviceId, params.registrationCode.data(), storedKey,
                                 params.serverPin.data(), out, size);
    });
    SecretBytes verdict;
    exchange(instance, channel, request, resetStep1, resetStep2, resetStep3, kShortFirstAnswer, verdict);

    std::uint32_t deviceId = 0;
    const int rc = readVerdict(verdict.data(), verdict.size(), MsgResetVerdict, CryptoResultResetTerminate, &deviceId);
    requireRunResult(rc, deviceId, params.deviceId, CryptoResultResetTerminate);
    SharedDatabase::instance().deleteDevice(params.deviceId);
}

void AuthServerManager::changePin(PinChangeParams &params)
{
    AuthenticationProtocolInstance instance;
    instance.Initialize(path_, params.time);
    RunChannel channel(params.devicePath);

    std::uint8_t storedKey[SizeKey] = {};
    WipeOnExit wipeKey(storedKey, sizeof storedKey);
    SharedDatabase::instance().readDeviceKey(params.deviceId, std::span<std::uint8_t, 32>(storedKey, 32));

    SecretBytes request;
    buildRequest(request, [&](std::uint8_t *out, std::size_t &size) {
        return buildPinChangeRequest(params.deviceId, params.x.data(), storedKey, params.serverPin.data(),
                                     params.newPin.data(), out, size);
    });
    SecretBytes result;
    exchange(instance, channel, request, pinChangeStep1, pinChangeStep2, pinChangeStep3, kShortFirstAnswer,
             result);

    std::uint32_t deviceId = 0;
    PinBlockBytes newPin{};
    WipeOnExit wipePin(newPin);
    const int rc = readPinChangeResult(result.data(), result.size(), &deviceId, newPin.data());
    requireRunResult(rc, deviceId, params.deviceId, CryptoResultPinResetFailed);
    params.newPin = newPin;
}

} // namespace Vorlen::Core::AuthenticationServer
