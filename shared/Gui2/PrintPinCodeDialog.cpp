#include "PrintPinCodeDialog.h"

#include "GuiLibrary.h"
#include "PrintSupport.h"
#include "WipeText.h"

#include <QCloseEvent>
#include <QDate>
#include <QDebug>
#include <QKeyEvent>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>

namespace Vorlen::Shared::Gui2 {

PrintPinCodeDialog::PrintPinCodeDialog(const QString &title, const QString &name,
                                       const QString &id, const QString &pinCode, bool isUnlock,
                                       QWidget *parent)
    : BaseDialog(parent), title(title), name(name), id(id), pinCode(pinCode), isUnlock(isUnlock)
{
    setQML(qmlFolder() + QStringLiteral("/PrintPinCodeDialog.qml"));
}

PrintPinCodeDialog::~PrintPinCodeDialog()
{
    wipeText(pinCode);
}

void PrintPinCodeDialog::initialize()
{
    BaseDialog::initialize();
    if (!rootObject_)
        return;
    setCaption(title);
    setRootProperty("idVorlen", id);
    setRootProperty("nameVorlen", name);
    setRootProperty("pinCodeVorlen", pinCode);
    setRootProperty("isUnlock", isUnlock);
    connect(rootObject_, SIGNAL(printButtonClicked()), this, SLOT(printClicked()));
}

void PrintPinCodeDialog::buildDocument(QTextDocument &document) const
{
    const QFont base = document.defaultFont();
    const qreal baseSize = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    QTextCursor cursor(&document);

    QTextBlockFormat heading;
    heading.setAlignment(Qt::AlignHCenter);
    QTextCharFormat headingText;
    QFont headingFont = base;
    headingFont.setWeight(QFont::Bold);
    headingFont.setPointSizeF(baseSize + 10);
    headingText.setFont(headingFont);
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
    qDebug() << "Vorlen::Shared::Gui2::PrintPinCodeDialog::printClicked";
    QPrinter printer(QPrinter::ScreenResolution);
    // Counted as printed only once the user has picked a printer: a cancelled print dialog
    // must not let the window close without the question, or the new PIN would be lost.
    if (!choosePrinter(chooser_, printer, this))
        return;
    printed_ = true;
    QTextDocument document;
    buildDocument(document);
    document.print(&printer);
    document.clear();
}

void PrintPinCodeDialog::closeEvent(QCloseEvent *event)
{
    qDebug() << "Vorlen::Shared::Gui2::PrintPinCodeDialog::closeEvent";
    if (!printed_) {
        switch (askBeforeClosing(this, title,
                                 QStringLiteral("Новый PIN-код не был распечатан.\nРаспечатать?"))) {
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

void PrintPinCodeDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape closes through closeEvent, so an unprinted PIN is never dropped without asking.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    BaseDialog::keyPressEvent(event);
}

} // namespace Vorlen::Shared::Gui2
