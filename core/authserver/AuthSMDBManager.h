// The registration database as the protocol objects use it: the server's row and the
// generator state only.
#pragma once

#include "SMDBManager.h"

#include <string>

namespace Vorlen::Core::AuthenticationServer {

class AuthSMDBManager {
public:
    AuthSMDBManager() = default;
    virtual ~AuthSMDBManager() = default;

    // path: UTF-8 file path.
    void open(const std::string &path);
    void close();
    void readAuthServer(AuthServerRecord &record);
    void updateRndState(std::span<const std::uint8_t, 32> rndState);

private:
    SMDBManager db_;
};

} // namespace Vorlen::Core::AuthenticationServer
