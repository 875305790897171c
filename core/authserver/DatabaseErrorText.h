// The cause of a failed registration database call, as the user reads it: what went wrong,
// with the database file named, then the database's own message.
#pragma once

#include <QString>

class QSqlError;

namespace Vorlen::Core::AuthenticationServer {

// "Регистрационная БД [path] занята другой программой (database is locked)" and so on, by
// the SQLite result code: busy or locked, read-only, not a database or damaged, disk full,
// cannot be opened, read/write error, access refused; any other code gives the general
// "Ошибка регистрационной БД [path]" followed by the message.
QString databaseErrorText(const QSqlError &error, const QString &path);

} // namespace Vorlen::Core::AuthenticationServer
