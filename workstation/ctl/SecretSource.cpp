#include "SecretSource.h"

#include "FileDescriptor.h"
#include "SystemCallLog.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace Vorlen::Ctl {

using Core::AuthenticationServer::SecretBytes;
using Platform::FileDescriptor;

namespace {

// A secret line longer than this is no PIN or code: reading stops there.
constexpr std::size_t kMaxLine = 256;

// Turns terminal echo off for the lifetime of the object and back on, on every path.
class EchoOff {
public:
    explicit EchoOff(int fd)
        : fd_(fd)
    {
        if (tcgetattr(fd_, &saved_) != 0)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
        active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (active_)
            tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Reads bytes up to a line feed, one at a time so that nothing past the line is consumed
// (the next secret of a script's descriptor stays for the next read).
bool readUntilLineEnd(int fd, SecretBytes &line, QString &error)
{
    line.clear();
    line.reserve(kMaxLine); // no reallocation leaves a partial copy behind
    for (;;) {
        std::uint8_t byte = 0;
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = QStringLiteral("чтение секрета: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (n == 0) {
            if (line.empty()) {
                error = QStringLiteral("секрет не получен: ввод закончился");
                return false;
            }
            return true; // a last line without its line feed
        }
        if (byte == '\n')
            break;
        if (line.size() >= kMaxLine) {
            error = QStringLiteral("секрет не получен: слишком длинная строка");
            return false;
        }
        line.push_back(byte);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

} // namespace

QString secretText(const SecretBytes &secret)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(secret.data()), static_cast<qsizetype>(secret.size()));
}

SecretSource::SecretSource(int fd)
    : fd_(fd)
{
}

bool SecretSource::read(const QString &prompt, SecretBytes &secret, QString &error)
{
    return readLine(prompt, false, secret, error);
}

bool SecretSource::readPlain(const QString &prompt, QString &line, QString &error)
{
    SecretBytes bytes;
    if (!readLine(prompt, true, bytes, error))
        return false;
    line = secretText(bytes);
    return true;
}

bool SecretSource::readLine(const QString &prompt, bool echo, SecretBytes &line, QString &error)
{
    if (!fromTerminal())
        return readUntilLineEnd(fd_, line, error);

    FileDescriptor tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!tty.valid()) {
        logCallFailure("open", "/dev/tty", errno);
        error = QStringLiteral("нет терминала для ввода секрета; используйте --secret-fd N");
        return false;
    }
    writeAll(tty.get(), (prompt + QStringLiteral(": ")).toUtf8());
    bool ok = false;
    if (echo) {
        ok = readUntilLineEnd(tty.get(), line, error);
    } else {
        EchoOff quiet(tty.get());
        ok = readUntilLineEnd(tty.get(), line, error);
        writeAll(tty.get(), QByteArrayLiteral("\n")); // the user's Enter was not echoed
    }
    return ok;
}

} // namespace Vorlen::Ctl
