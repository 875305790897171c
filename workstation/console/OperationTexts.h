// Where the operations' error codes become the program's texts: the worker's error text
// that the command shows, and the worker's own log line.
#pragma once

#include "OperationError.h"

#include <QString>

#include <string>

// A device held by another program gives "Ворлен занят другой программой" in both, and a
// warning naming its path in the log.
// The access worker's text: the transfer, open and no-device texts, the device's name when
// the device refused the access, "Неизвестная ошибка" for anything else.
QString accessErrorText(const Vorlen::Core::AuthenticationServer::OperationFailure &failure,
                        const QString &deviceName);

// The text of the registration, cancellation and PIN workers: the database's or the
// program's own message when there is one, the worker's fixed failure text otherwise. The
// protocol failures leave their log line (level debug) naming the device path.
QString workerErrorText(const Vorlen::Core::AuthenticationServer::OperationFailure &failure,
                        const std::string &devicePath, const QString &failureText);
