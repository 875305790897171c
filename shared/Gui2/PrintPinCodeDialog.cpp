/*
 * Shows one device's new PIN in its QML form and prints it as a single rich-text page. The
 * constructor loads the form. initialize() adds the PIN and the isUnlock flag to the base setup.
 * printClicked() asks for a printer through pickPrinter() and only then builds and prints the page
 * with buildDocument(). The PIN copy held here is passed to wipeText on destruction.
 */
#include "PrintPinCodeDialog.h"

#include "GuiLibrary.h"
#include "SecretText.h"
#include "TraceLog.h"

#include <QDate>
#include <QDebug>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>

namespace Vorlen::Shared::Gui2 {

PrintPinCodeDialog::PrintPinCodeDialog(const QString &title, const QString &name,
                                       const QString &id, const QString &pinCode, bool isUnlock,
                                       QWidget *parent)
    : PrintCodeDialog(title, name, id, QStringLiteral("Новый PIN-код не был распечатан.\nРаспечатать?"),
                      parent)
    , pinCode(pinCode)
    , isUnlock(isUnlock)
{
    setQML(qmlFolder() + QStringLiteral("/PrintPinCodeDialog.qml"));
}

PrintPinCodeDialog::~PrintPinCodeDialog()
{
    wipeText(pinCode);
}

void PrintPinCodeDialog::initialize()
{
    // With no root object, neither the PIN nor the flag is written.
    if (!initializePrint())
        return;
    setRootProperty("pinCodeVorlen", pinCode);
    setRootProperty("isUnlock", isUnlock);
}

void PrintPinCodeDialog::buildDocument(QTextDocument &document) const
{
    const QFont base = document.defaultFont();
    // A font set in pixels reports a point size of -1. In that case 10 points is the base, which
    // makes the heading 20 points and the body 15.
    const qreal baseSize = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    QTextCursor cursor(&document);

    QTextBlockFormat heading;
    heading.setAlignment(Qt::AlignHCenter);
    QTextCharFormat headingText;
    QFont headingFont = base;
    headingFont.setWeight(QFont::Bold);
    headingFont.setPointSizeF(baseSize + 10);
    headingText.setFont(headingFont);
    // Each part is one edit block. The heading's character format also covers the line feeds after
    // the title.
    cursor.beginEditBlock();
    cursor.setBlockFormat(heading);
    cursor.setCharFormat(headingText);
    cursor.insertText(QStringLiteral("Новый PIN-код Ворлена\n\n\n"));
    cursor.endEditBlock();

    QTextCharFormat bodyText;
    QFont bodyFont = base;
    bodyFont.setPointSizeF(baseSize + 5);
    bodyText.setFont(bodyFont);
    const QString date = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    cursor.beginEditBlock();
    // The new block takes a default block format, so the heading's centring does not carry over
    // into the body.
    cursor.insertBlock(QTextBlockFormat(), bodyText);
    cursor.insertText(QStringLiteral("\n\n\n\n\n"));
    cursor.insertText(QStringLiteral("Имя Ворлена: %1\n").arg(name));
    cursor.insertText(QStringLiteral("Серийный номер Ворлена: %1\n").arg(id));
    cursor.insertText(QStringLiteral("\nPIN код: %1\n").arg(pinCode));
    cursor.insertText(QStringLiteral("\n\n\nДата регистрации: %1").arg(date));
    cursor.endEditBlock();
}

void PrintPinCodeDialog::printClicked()
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::PrintPinCodeDialog::printClicked";
    QPrinter printer(QPrinter::ScreenResolution);
    // Counted as printed only once the user has picked a printer: a cancelled print dialog
    // must not let the window close without the question, or the new PIN would be lost.
    if (!pickPrinter(printer))
        return;
    QTextDocument document;
    buildDocument(document);
    document.print(&printer);
    // Empties the document that holds the PIN before it goes out of scope.
    document.clear();
}

} // namespace Vorlen::Shared::Gui2
