/*
 * Shows a new registration's code and optional PIN in a QML form and prints them as HTML pages.
 * initialize() adds both codes to the base setup, with a placeholder text for an empty PIN.
 * pages() builds one page for the code and a second one only when there is a PIN. printClicked()
 * prints them as one job through printHtmlPages() once a printer is picked. The held codes and the
 * built pages are passed to wipeText.
 */
#include "PrintRegCodeDialog.h"

#include "GuiLibrary.h"
#include "PrintSupport.h"
#include "SecretText.h"
#include "TraceLog.h"

#include <QDate>
#include <QDebug>
#include <QPrinter>

namespace Vorlen::Shared::Gui2 {

PrintRegCodeDialog::PrintRegCodeDialog(const QString &title, const QString &name,
                                       const QString &id, const QString &regCode,
                                       const QString &pinCode, QWidget *parent)
    : PrintCodeDialog(title, name, id,
                      QStringLiteral("Код регистрации и  PIN-код не были распечатаны.\nРаспечатать?"), parent)
    , regCode(regCode)
    , pinCode(pinCode)
{
    setQML(qmlFolder() + QStringLiteral("/PrintRegCodeDialog.qml"));
}

PrintRegCodeDialog::~PrintRegCodeDialog()
{
    wipeText(regCode);
    wipeText(pinCode);
}

void PrintRegCodeDialog::initialize()
{
    if (!initializePrint())
        return;
    setRootProperty("regCodeVorlen", regCode);
    // The placeholder is only displayed; pinCode itself stays empty, and that is what pages()
    // tests.
    setRootProperty("pinCodeVorlen",
                    pinCode.isEmpty() ? QStringLiteral("Отсутствует") : pinCode);
}

QStringList PrintRegCodeDialog::pages() const
{
    const QString date = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    // codeLine supplies the only %3. Every value except the date is HTML-escaped, so a name such
    // as A&B appears as A&amp;B in the markup and prints as A&B.
    const auto page = [&](const QString &codeLine, const QString &code) {
        // One pass of arg() over all four values: a value holding "%2" stays as it is.
        return (QStringLiteral("<html><body>"
                               "<center><H1>Регистрационные данные Ворлена</H1></center>"
                               "<br><br><br>"
                               "<h3>Имя Ворлена: %1</h3>"
                               "<h3>Серийный номер Ворлена: %2</h3>")
                + codeLine
                + QStringLiteral("<h3>Дата регистрации: %4</h3>"
                                 "</body></html>"))
            .arg(name.toHtmlEscaped(), id.toHtmlEscaped(), code.toHtmlEscaped(), date);
    };
    // The code page is always built, even when regCode is empty.
    QStringList result{page(QStringLiteral("<h3>Код регистрации: : %3</h3>"), regCode)};
    if (!pinCode.isEmpty())
        result.append(page(QStringLiteral("<h3>PIN-код: : %3</h3>"), pinCode));
    return result;
}

void PrintRegCodeDialog::printClicked()
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::PrintRegCodeDialog::printClicked";
    QStringList html = pages();
    QPrinter printer;
    // The pages are built before the printer is chosen, so the wipe below also runs when the
    // choice is cancelled.
    if (pickPrinter(printer))
        printHtmlPages(printer, html);
    for (QString &page : html)
        wipeText(page);
}

} // namespace Vorlen::Shared::Gui2
