// Qt's own texts (standard dialogs such as the print dialog, context menus, the standard
// buttons) in the user's language.
#pragma once

#include <QLocale>

class QCoreApplication;
class QTranslator;

namespace Vorlen::Console {

// Loads Qt's translation for `locale` from Qt's translations folder and installs it in the
// application, which owns it. The program's own texts are Russian, so a locale Qt has no
// translation for (English and the "C" locale included) falls back to Russian. Returns the
// installed translator, or null when none could be loaded (the translations package is
// missing); Qt then keeps its English texts.
QTranslator *installQtTranslations(QCoreApplication &app, const QLocale &locale = QLocale::system());

} // namespace Vorlen::Console
