/*
 * Builds the computer's server identity by writing "name:suffix" over a blank description, MACing
 * it with GOST under the server-id key, and redrawing the suffix while the caller's predicate
 * reports the id as taken. Suffixes come from getrandom through systemRandomSuffix. Both failure
 * kinds are thrown as ServerIdentityError, whose what() gives a fixed text per code.
 */
#include "ServerIdentity.h"

#include "GostMac.h"
#include "GostSboxes.h"
#include "ILog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/random.h>

const char *ServerIdentityError::what() const noexcept
{
    // Each Code has its own return, so the line after the switch only answers a value outside the
    // enum.
    switch (code_) {
    case Code::NoRandomSource:
        return "the system's random source failed";
    case Code::AllDrawsTaken:
        return "every drawn server identity is already listed by a device";
    }
    return "server identity error";
}

ServerIdentity drawServerIdentity(const QString &name, const std::array<std::uint8_t, 64> &blank,
                                  const std::uint8_t *serverIdKey, const std::function<std::uint16_t()> &suffix,
                                  const std::function<bool(std::uint32_t)> &listed)
{
    for (int draw = 0; draw < kServerIdentityDraws; ++draw) {
        ServerIdentity identity;
        identity.description = blank;
        // The suffix is always four lowercase hex digits, zero-padded: a draw of 0x3a gives
        // "name:003a".
        const QByteArray text = QStringLiteral("%1:%2").arg(name).arg(suffix(), 4, 16, QLatin1Char('0')).toUtf8();
        // The text is cut at 64 bytes. Bytes past its end keep the blank's values, so the text
        // ends with no terminator unless the blank holds a zero there.
        std::memcpy(identity.description.data(), text.constData(),
                    std::min<std::size_t>(text.size(), identity.description.size()));
        identity.id = Vorlen::Core::AuthenticationServer::gostMac(
            serverIdKey, Vorlen::Core::AuthenticationServer::ProtocolSboxes, identity.description.data(), identity.description.size());
        if (!listed(identity.id))
            return identity;
        logRecord(LogWarn, QStringLiteral("Идентификатор сервера аутентификации [%1] уже известен подключенному "
                                          "Ворлену; выбран другой")
                               .arg(identity.id, 10, 10, QLatin1Char('0')));
    }
    throw ServerIdentityError(ServerIdentityError::Code::AllDrawsTaken);
}

std::uint16_t systemRandomSuffix()
{
    std::uint16_t value = 0;
    for (;;) {
        const ssize_t n = ::getrandom(&value, sizeof value, 0);
        if (n == ssize_t(sizeof value))
            return value;
        // An interrupted call is retried. A short read or any other error ends in NoRandomSource,
        // and a short read is logged as EIO.
        if (n < 0 && errno == EINTR)
            continue;
        const int error = n < 0 ? errno : EIO;
        logRecord(LogError, QStringLiteral("getrandom failed: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
        throw ServerIdentityError(ServerIdentityError::Code::NoRandomSource);
    }
}
