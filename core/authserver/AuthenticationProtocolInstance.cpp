/*
 * Fills a protocol engine context from the server row of the registration database and the
 * provisioning values, then drives the access protocol one device record at a time. Initialize
 * must run first: until it has, runStep throws ContextInvalid. Every step draws its random bytes
 * from the stored generator state through the shared database. The destructor wipes the context
 * and releases the shared database acquired by Initialize.
 */
#include "AuthenticationProtocolInstance.h"

#include "AuthSMDBManager.h"
#include "CryptoProtocolPrimitives.h"
#include "GostWipe.h"
#include "OperationError.h"
#include "ProtocolRecord.h"
#include "Provisioning.h"
#include "SecretBytes.h"
#include "SharedDatabase.h"

#include <QCoreApplication>

#include <cstring>
#include <stdexcept>

namespace Vorlen::Core::AuthenticationServer {

namespace {

// The text is translated under the "AuthenticationProtocolInstance" context, so the thrown detail
// is the user's language in UTF-8.
[[noreturn]] void failText(ErrorCode code, const char *text)
{
    throw OperationError(code, QCoreApplication::translate("AuthenticationProtocolInstance", text).toUtf8().toStdString());
}

// Turns an engine result code into the ErrorCode it maps to, with the engine's own text as the
// detail.
[[noreturn]] void failStep(int rc)
{
    throw OperationError(errorCodeOfCryptoResult(rc), cryptoResultText(rc));
}

} // namespace

AuthenticationProtocolInstance::AuthenticationProtocolInstance() = default;

AuthenticationProtocolInstance::~AuthenticationProtocolInstance()
{
    // The context holds the server key, PIN and provisioning keys, so it is wiped before the
    // pointer is dropped.
    if (context_)
        cryptoProtocolWipe(*context_);
    context_.reset();
    // Releases only what Initialize acquired, so there is one release for each acquire.
    if (acquired_)
        SharedDatabase::instance().release();
}

void AuthenticationProtocolInstance::Initialize(const std::string &dbPath, const RegistrationTime &time)
{
    context_ = std::make_shared<CryptoProtocolContext_>();
    CryptoProtocolContext_ &ctx = *context_;

    AuthServerRecord record{};
    // The record is wiped on scope exit, also when opening or reading the database throws.
    WipeOnExit wipeRecord(record);
    {
        AuthSMDBManager db;
        db.open(dbPath);
        db.readAuthServer(record);
        db.close();
    }
    ctx.serverId = record.id;
    std::memcpy(ctx.rndState, record.rnd_state, sizeof ctx.rndState);
    std::memcpy(ctx.serverKey, record.key, sizeof ctx.serverKey);
    std::memcpy(ctx.serverDescription, record.description, sizeof ctx.serverDescription);
    std::memcpy(ctx.serverPin, record.pin, sizeof ctx.serverPin);

    Vorlen::Platform::ProvisioningValues values = Vorlen::Platform::provisioning();
    std::memcpy(ctx.wrappingKey, values.wrappingKey.data(), sizeof ctx.wrappingKey);
    std::memcpy(ctx.registrationMasterA, values.registrationMasterA.data(), sizeof ctx.registrationMasterA);
    std::memcpy(ctx.registrationMasterB, values.registrationMasterB.data(), sizeof ctx.registrationMasterB);
    // The provisioning keys now live only in the context.
    values.wipe();

    ctx.time = time;

    // A repeated Initialize does not acquire a second time, so the destructor's single release
    // still matches.
    if (!acquired_) {
        SharedDatabase::instance().acquire(dbPath);
        acquired_ = true;
    }
    initialized_ = true;
}

int AuthenticationProtocolInstance::runStep(CryptoStep step, const std::uint8_t *input,
                                            std::size_t inputLength, SecretBytes &output)
{
    if (!initialized_)
        throw OperationError(ErrorCode::ContextInvalid, "The protocol instance is not initialised");
    CryptoProtocolContext_ &ctx = *context_;
    std::size_t size = 0;
    // A first call with no output buffer only reports the size the step needs.
    step(ctx, input, inputLength, nullptr, size);
    output.assign(size, 0);
    // Stays IllegalParam if the generator callback never runs.
    int rc = CryptoResultIllegalParam;
    // The stored generator state is taken, advanced by the step and stored again under
    // the shared database's lock, so no other run ever draws the same bytes.
    SharedDatabase::instance().drawFromGenerator(std::span<std::uint8_t, 32>(ctx.rndState, 32), [&] {
        std::size_t length = output.size();
        rc = step(ctx, input, inputLength, output.data(), length);
        // On success the buffer shrinks to the length the step actually wrote.
        if (rc == CryptoResultOk)
            output.resize(length);
    });
    return rc;
}

SecretBytes AuthenticationProtocolInstance::processStep(std::span<const std::uint8_t> record)
{
    const std::uint8_t *payload = nullptr;
    std::size_t length = 0;
    // The payload must hold at least the 4-byte message id.
    if (!protocolRecordMessage(record, &payload, &length) || length < 4)
        failText(ErrorCode::RecordFormat, "Некорректный формат данных.");

    // The payload gets the device key: work on a copy that is wiped.
    SecretBytes message(payload, payload + length);
    const std::uint32_t id = getU32(message.data());

    SecretBytes output;
    int rc = CryptoResultOk;
    switch (id) {
    case MsgAccessRequest: {
        if (length < SizeAccessRequest)
            failText(ErrorCode::RecordFormat, "Некорректный формат данных.");
        // The device id sits in bytes 4..7. Its stored key is written into the 32 bytes from
        // offset 8 of the wiped copy, which is why a copy is used.
        const std::uint32_t deviceId = getU32(message.data() + 4);
        SharedDatabase::instance().readDeviceKey(deviceId, std::span<std::uint8_t, 32>(message.data() + 8, 32));
        rc = runStep(accessStep1, message.data(), message.size(), output);
        break;
    }
    case MsgAccessDeviceNonce:
        rc = runStep(accessStep2, message.data(), message.size(), output);
        break;
    case MsgAccessDeviceConfirm:
        rc = runStep(accessStep3, message.data(), message.size(), output);
        if (rc != CryptoResultOk)
            failStep(rc);
        // The verdict goes back without record framing, unlike the other steps' outputs.
        return output; // the bare verdict
    default:
        failText(ErrorCode::MessageId, "Некорректный идентификатор сообщения.");
    }
    if (rc != CryptoResultOk)
        failStep(rc);
    // The server's next message is wrapped as a protocol record for the device.
    return toProtocolRecord(output);
}

} // namespace Vorlen::Core::AuthenticationServer
