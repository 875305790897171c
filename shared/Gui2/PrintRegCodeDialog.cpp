#include "PrintRegCodeDialog.h"

#include "GuiLibrary.h"
#include "PrintSupport.h"
#include "WipeText.h"

#include <QCloseEvent>
#include <QDate>
#include <QDebug>
#include <QKeyEvent>
#include <QPrinter>

namespace Vorlen::Shared::Gui2 {

PrintRegCodeDialog::PrintRegCodeDialog(const QString &title, const QString &name,
                                       const QString &id, const QString &regCode,
                                       const QString &pinCode, QWidget *parent)
    : BaseDialog(parent), title(title), name(name), id(id), regCode(regCode), pinCode(pinCode)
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
    BaseDialog::initialize();
    if (!rootObject_)
        return;
    setCaption(title);
    setRootProperty("idVorlen", id);
    setRootProperty("nameVorlen", name);
    setRootProperty("regCodeVorlen", regCode);
    setRootProperty("pinCodeVorlen",
                    pinCode.isEmpty() ? QStringLiteral("Отсутствует") : pinCode);
    connect(rootObject_, SIGNAL(printButtonClicked()), this, SLOT(printClicked()));
}

QStringList PrintRegCodeDialog::pages() const
{
    const QString date = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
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
    QStringList result{page(QStringLiteral("<h3>Код регистрации: : %3</h3>"), regCode)};
    if (!pinCode.isEmpty())
        result.append(page(QStringLiteral("<h3>PIN-код: : %3</h3>"), pinCode));
    return result;
}

void PrintRegCodeDialog::printClicked()
{
    qDebug() << "Vorlen::Shared::Gui2::PrintRegCodeDialog::printClicked";
    QStringList html = pages();
    QPrinter printer;
    if (choosePrinter(chooser_, printer, this)) {
        printed_ = true;
        printHtmlPages(printer, html);
    }
    for (QString &page : html)
        wipeText(page);
}

void PrintRegCodeDialog::closeEvent(QCloseEvent *event)
{
    qDebug() << "Vorlen::Shared::Gui2::PrintRegCodeDialog::closeEvent";
    if (!printed_) {
        switch (askBeforeClosing(this, title,
                                 QStringLiteral("Код регистрации и  PIN-код не были распечатаны.\nРаспечатать?"))) {
        case UnprintedClose::Print:
            event->ignore();
            printClicked();
            return;
        case UnprintedClose::Stay:
            event->ignore();
            return;
        case UnprintedClose::Close:
            break;
        }
    }
    BaseDialog::closeEvent(event);
}

void PrintRegCodeDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape closes through closeEvent, so unprinted data is never dropped without asking.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    BaseDialog::keyPressEvent(event);
}

} // namespace Vorlen::Shared::Gui2
