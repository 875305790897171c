/*
 * Builds the user's text for a failed registration database call from SQLite's native error code.
 * The low byte picks a cause pattern naming the file, translated under the "SMDBManager" context.
 * The driver's message follows in parentheses when it is not empty.
 */
#include "DatabaseErrorText.h"

#include <QCoreApplication>
#include <QSqlError>

namespace Vorlen::Core::AuthenticationServer {

namespace {

// SQLite's primary result codes (the low byte of an extended code).
enum SqliteCode : int {
    SqlitePerm = 3,
    SqliteBusy = 5,
    SqliteLocked = 6,
    SqliteReadOnly = 8,
    SqliteIoError = 10,
    SqliteCorrupt = 11,
    SqliteFull = 13,
    SqliteCantOpen = 14,
    SqliteAuth = 23,
    SqliteNotADatabase = 26,
};

// Related codes share one text. Any code not listed, including -1 for a non-numeric code, gets the
// general pattern.
const char *causePattern(int code)
{
    switch (code) {
    case SqliteBusy:
    case SqliteLocked:
        return "Регистрационная БД [%1] занята другой программой";
    case SqliteReadOnly:
        return "Регистрационная БД [%1] доступна только для чтения";
    case SqliteCorrupt:
    case SqliteNotADatabase:
        return "Файл [%1] не является регистрационной БД или поврежден";
    case SqliteFull:
        return "Недостаточно места на диске для регистрационной БД [%1]";
    case SqliteCantOpen:
        return "Не удается открыть файл регистрационной БД [%1]";
    case SqliteIoError:
        return "Ошибка чтения/записи файла регистрационной БД [%1]";
    case SqlitePerm:
    case SqliteAuth:
        return "Нет доступа к регистрационной БД [%1]";
    default:
        return "Ошибка регистрационной БД [%1]";
    }
}

} // namespace

QString databaseErrorText(const QSqlError &error, const QString &path)
{
    bool numeric = false;
    // The mask reduces an extended code to its primary code. For example, 261 & 0xFF = 5, which
    // selects the busy text.
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xFF;
    const QString cause = QCoreApplication::translate("SMDBManager", causePattern(numeric ? code : -1)).arg(path);
    const QString message = error.text().trimmed();
    // With no driver message, the cause stands alone.
    return message.isEmpty() ? cause : QStringLiteral("%1 (%2)").arg(cause, message);
}

} // namespace Vorlen::Core::AuthenticationServer
