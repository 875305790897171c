// Where the secrets of one run come from: the controlling terminal, read without echo, or a
// descriptor a script hands over (--secret-fd), one secret per line. Secrets are read into
// wiping storage and handed out as PIN blocks; no copy outlives its use.
#pragma once

#include "SecretBytes.h"

#include <QString>

namespace Vorlen::Ctl {

class SecretSource {
public:
    // fd < 0: the terminal (/dev/tty).
    explicit SecretSource(int fd);

    SecretSource(const SecretSource &) = delete;
    SecretSource &operator=(const SecretSource &) = delete;

    bool fromTerminal() const { return fd_ < 0; }

    // Reads one secret line (without its line end) into `secret`, prompting on the terminal.
    // False when nothing can be read (end of input, no terminal); `error` then says why.
    bool read(const QString &prompt, Core::AuthenticationServer::SecretBytes &secret, QString &error);

    // Reads one line that is not secret (the confirmation of the registration code) from
    // the same source, with echo on a terminal.
    bool readPlain(const QString &prompt, QString &line, QString &error);

private:
    bool readLine(const QString &prompt, bool echo, Core::AuthenticationServer::SecretBytes &line, QString &error);

    int fd_;
};

// The secret as text, for the checks that take text; the caller wipes it (wipeText).
QString secretText(const Core::AuthenticationServer::SecretBytes &secret);

} // namespace Vorlen::Ctl
