/*
 * Installs Qt's qtbase translation. The requested locale is tried unless it is English or C, then
 * Russian, and the first one that loads is installed.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>

namespace Vorlen::Console {

namespace {

bool loadQtBase(QTranslator &translator, const QLocale &locale)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    return translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder);
}

} // namespace

QTranslator *installQtTranslations(QCoreApplication &app, const QLocale &locale)
{
    auto *translator = new QTranslator(&app);
    const bool english = locale.language() == QLocale::English || locale.language() == QLocale::C;
    // Example: for a German locale with no qtbase file the Russian one is loaded. For English the
    // first attempt is skipped.
    const bool loaded = (!english && loadQtBase(*translator, locale))
                        || loadQtBase(*translator, QLocale(QLocale::Russian, QLocale::Russia));
    if (!loaded) {
        qWarning() << "Qt translations not found in" << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // Deleted at once rather than left as an unused child of the application.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace Vorlen::Console
