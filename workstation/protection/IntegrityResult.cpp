/*
 * Maps a result code to the log warning that names the file or folder.
 */
#include "IntegrityResult.h"

QString integrityLogText(const IntegrityResult &result)
{
    // The name's bytes are decoded as UTF-8 before going into the text.
    const QString name = QString::fromUtf8(result.name);
    switch (result.code) {
    case IntegrityMismatch:
        return QStringLiteral("Файл: %1 не соответствует эталонной контрольной сумме.").arg(name);
    case IntegrityNotFound:
        return QStringLiteral("Файл: %1 не был найден.").arg(name);
    case IntegrityFolderNotFound:
        return QStringLiteral("Путь: %1 не был найден.").arg(name);
    case IntegrityUnreadable:
        return QStringLiteral("Для файла: %1 не удалось вычислить контрольную сумму.").arg(name);
    // A match and any code outside the enum give an empty string, which report treats as no
    // problem.
    default:
        return {};
    }
}
