// The one error type of the device operations and the registration database: a named code
// and a detail (the device path, or the database's own message). The user's texts are made
// from the code at one place in the program, never here.
#pragma once

#include <exception>
#include <string>

namespace Vorlen::Core::AuthenticationServer {

// The numbers are the codes the program has always logged for a failed run.
enum class ErrorCode : int {
    None = -1,
    ContextInvalid = 0,
    DeviceOpen = 1,         // detail: the device path
    DeviceSend = 2,         // detail: the device path
    DeviceReceive = 3,      // detail: the device path
    DataSize = 4,
    RecordFormat = 5,       // a record whose id byte is not 8
    NotInstalled = 6,
    MessageId = 7,          // the engine refused a message id
    AuthenticationFailed = 8,
    NotRegistered = 9,      // the registration step failed
    ReregistrationFailed = 10,
    PinChangeFailed = 11,
    IllegalParameter = 12,
    ResetRefused = 13,
    StepFailed = 14,        // any other engine result
    NoDevice = 100,         // the operation names no device
    AccessRefused = 101,    // a record digest or the access verdict failed its check
    Database = 102,         // detail: the database's message (UTF-8)
    Unexpected = 103,       // detail: what was thrown
    DeviceBusy = 104,       // present but held by another program; detail: the device path
};

// The error code of a run that failed with the protocol engine's result code.
ErrorCode errorCodeOfCryptoResult(int cryptoResult);

class OperationError : public std::exception {
public:
    OperationError(ErrorCode code, std::string detail = {}) : code_(code), detail_(std::move(detail)) {}

    ErrorCode code() const noexcept { return code_; }
    const std::string &detail() const noexcept { return detail_; }
    const char *what() const noexcept override { return detail_.empty() ? "device operation failed" : detail_.c_str(); }

private:
    ErrorCode code_;
    std::string detail_;
};

// The result of one operation: its outputs on success, or the error that ended it.
struct OperationFailure {
    ErrorCode code = ErrorCode::None;
    std::string detail;
};

template <typename Output>
struct Outcome {
    OperationFailure failure;
    Output output{};

    bool ok() const { return failure.code == ErrorCode::None; }
};

struct NoOutput {};

} // namespace Vorlen::Core::AuthenticationServer
