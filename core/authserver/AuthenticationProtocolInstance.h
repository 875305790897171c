// One protocol run on the server side: the engine's context filled from the registration
// database, the database operations of the run, and the step-by-step access protocol.
#pragma once

#include "CryptoProtocol.h"
#include "RegistrationTime.h"
#include "SecretBytes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Vorlen::Core::AuthenticationServer {

class AuthenticationProtocolInstance {
public:
    AuthenticationProtocolInstance();
    // Wipes the context and releases the shared database.
    ~AuthenticationProtocolInstance();

    AuthenticationProtocolInstance(const AuthenticationProtocolInstance &) = delete;
    AuthenticationProtocolInstance &operator=(const AuthenticationProtocolInstance &) = delete;

    // Fills the context from the server row of the database at dbPath (UTF-8), the
    // provisioning values and the time, and acquires the shared database. Throws the
    // database's OperationError.
    void Initialize(const std::string &dbPath, const RegistrationTime &time);

    // Access protocol, one device record in (id byte 8, length, message), the next record
    // out (0xff300002, 0xff300004), or for 0xff300005 the bare 9-byte verdict. Throws
    // OperationError: RecordFormat ("Некорректный формат данных.") for a record whose id
    // byte is not 8, MessageId ("Некорректный идентификатор сообщения.") for an unexpected
    // message id, the step's code with the engine's result text when a step fails.
    SecretBytes processStep(std::span<const std::uint8_t> record);

    // Runs one engine step over the context (a request builder's output or a device
    // message in, the server's message out), drawing from the stored generator state.
    // Returns the engine's result code; output holds the message on success.
    int runStep(CryptoStep step, const std::uint8_t *input, std::size_t inputLength,
                SecretBytes &output);

    CryptoProtocolContext_ &context() { return *context_; }
    bool isInitialized() const { return initialized_; }

private:
    std::shared_ptr<CryptoProtocolContext_> context_;
    bool initialized_ = false;
    bool acquired_ = false;
};

} // namespace Vorlen::Core::AuthenticationServer
