// The exception of the protocol runs: a code and a text.
#pragma once

#include <string>

namespace Vorlen::Core::AuthenticationServer {

// Codes: 1 the device cannot be opened, 2 sending a record failed, 3 receiving a record
// failed (text: the device path for these three); 5 a record with an id byte other than 8;
// 7..14 a protocol step or completion failed (cryptoResultErrorCode of the engine's code).
struct Error {
    int code = 0;
    std::string text;
};

enum : int {
    ErrorDeviceOpen = 1,
    ErrorDeviceSend = 2,
    ErrorDeviceReceive = 3,
    ErrorRecordFormat = 5,
};

} // namespace Vorlen::Core::AuthenticationServer
