/*
 * Forwards each call unchanged to the held SMDBManager; only open converts its UTF-8 path to a
 * QString first.
 */
#include "AuthSMDBManager.h"

namespace Vorlen::Core::AuthenticationServer {

void AuthSMDBManager::open(const std::string &path)
{
    db_.open(QString::fromStdString(path));
}

void AuthSMDBManager::close()
{
    db_.close();
}

void AuthSMDBManager::readAuthServer(AuthServerRecord &record)
{
    db_.readAuthServer(record);
}

// The span's fixed extent requires callers to pass exactly 32 bytes of generator state.
void AuthSMDBManager::updateRndState(std::span<const std::uint8_t, 32> rndState)
{
    db_.updateRndState(rndState);
}

} // namespace Vorlen::Core::AuthenticationServer
