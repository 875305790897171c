// The print dialogs: the printed pages, printing to PDF, and the question on closing.
#include "DialogTestSupport.h"
#include "PrintPinCodeDialog.h"
#include "PrintRegCodeDialog.h"
#include "PrinterChooser.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QKeyEvent>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

using namespace Vorlen::Shared::Gui2;
using namespace DialogTest;

namespace {

// The double space before "PIN" is part of the text the dialog must show; the comparisons are
// exact, so it has to stay.
const QString kRegQuestion = QStringLiteral("Код регистрации и  PIN-код не были распечатаны.\nРаспечатать?");
const QString kPinQuestion = QStringLiteral("Новый PIN-код не был распечатан.\nРаспечатать?");

// Prints to a PDF file instead of asking the user; accept = false plays a cancelled dialog.
class PdfChooser : public PrinterChooser {
public:
    // Every call sends the printer's output to pdfPath as PDF before returning accept, so a
    // declined choice leaves no file only if the dialog itself skips printing. calls lets tests
    // prove whether the chooser was reached at all.
    bool choosePrinter(QPrinter &printer, QWidget *) override
    {
        ++calls;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
        return accept;
    }
    QString pdfPath;
    bool accept = true;
    int calls = 0;
};

class PrintDialogTest : public QmlDialogTest {
protected:
    void SetUp() override
    {
        QmlDialogTest::SetUp();
        // The PDF goes into this test's temporary directory, so tests do not share output files
        // and each starts without one.
        chooser.pdfPath = dir.path() + QStringLiteral("/out.pdf");
    }
    // The PDF's text, pages separated by form feeds; empty when no PDF was written.
    QString pdfText() const
    {
        // With no PDF written the result is empty, so content checks fail instead of reading an
        // older file.
        if (!QFile::exists(chooser.pdfPath))
            return QString();
        QProcess p;
        // pdftotext writes the PDF's text as UTF-8 to standard output ("-"). If the tool cannot
        // run, or takes more than 30 seconds, waitForFinished returns false and the text is empty.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), chooser.pdfPath, QStringLiteral("-")});
        if (!p.waitForFinished(30000))
            return QString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QTemporaryDir dir;
    PdfChooser chooser;
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
};

} // namespace

TEST_F(PrintDialogTest, RegistrationPagesAreTheFixedHtmlWithEscapedValues)
{
    // The last argument is the PIN; the second dialog below passes an empty QString to get the
    // single-page printout.
    PrintRegCodeDialog withPin(QStringLiteral("Регистрация"), QStringLiteral("Рабочий"), QStringLiteral("0000000007"),
                               QStringLiteral("1234567890123456"), QStringLiteral("583920"));
    const QString head = QStringLiteral("<html><body><center><H1>Регистрационные данные Ворлена</H1></center><br><br><br>"
                                        "<h3>Имя Ворлена: Рабочий</h3><h3>Серийный номер Ворлена: 0000000007</h3>");
    const QString tail = QStringLiteral("<h3>Дата регистрации: %1</h3></body></html>").arg(today);
    // pages() returns one HTML string per printed page: with a PIN, two pages that share the head
    // and the date tail and differ only in the code line. The doubled ": :" is expected verbatim.
    EXPECT_EQ(withPin.pages(),
              (QStringList{head + QStringLiteral("<h3>Код регистрации: : 1234567890123456</h3>") + tail,
                           head + QStringLiteral("<h3>PIN-код: : 583920</h3>") + tail}));

    // A device name is the device's text: printed as text, and "%2" in it is not a placeholder.
    PrintRegCodeDialog noPin(QStringLiteral("Регистрация"), QStringLiteral("<b>A&B</b> %2"), QStringLiteral("0000000007"),
                             QStringLiteral("1234567890123456"), QString());
    const QStringList pages = noPin.pages();
    ASSERT_EQ(pages.size(), 1);
    // <, > and & in the name come out as entities, and "%2" stays literal, so the name is not run
    // through a second QString::arg after it is inserted.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("<h3>Имя Ворлена: &lt;b&gt;A&amp;B&lt;/b&gt; %2</h3>")));
    // Without a PIN the QML property holds "Отсутствует" instead of an empty string.
    EXPECT_EQ(noPin.rootObject()->property("pinCodeVorlen").toString(), QStringLiteral("Отсутствует"));
    EXPECT_EQ(withPin.rootObject()->property("pinCodeVorlen").toString(), QStringLiteral("583920"));
    EXPECT_EQ(withPin.rootObject()->property("regCodeVorlen").toString(), QStringLiteral("1234567890123456"));
    EXPECT_EQ(withPin.rootObject()->property("idVorlen").toString(), QStringLiteral("0000000007"));
    EXPECT_EQ(withPin.rootObject()->property("nameVorlen").toString(), QStringLiteral("Рабочий"));
}

TEST_F(PrintDialogTest, RegistrationPrintoutHasThePinPageOnlyWithAPin)
{
    const struct {
        QString pin;
        int pages;
    } cases[] = {{QStringLiteral("583920"), 2}, {QString(), 1}};
    for (const auto &c : cases) {
        // Removing the previous case's PDF keeps pdfText from reading the two-page file when the
        // one-page case prints nothing.
        QFile::remove(chooser.pdfPath);
        PrintRegCodeDialog dialog(QStringLiteral("Регистрация"), QStringLiteral("Рабочий"), QStringLiteral("0000000007"),
                                  QStringLiteral("1234567890123456"), c.pin);
        dialog.setPrinterChooser(&chooser);
        ASSERT_TRUE(emitRoot(dialog, "printButtonClicked"));
        EXPECT_TRUE(dialog.isPrinted());
        const QString text = pdfText();
        // pdftotext ends every page with a form feed; SkipEmptyParts drops the empty piece after
        // the last one, so the list size is the page count.
        const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        EXPECT_EQ(pages.size(), c.pages) << text.toStdString();
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_TRUE(pages[0].contains(QStringLiteral("Регистрационные данные Ворлена")));
        EXPECT_TRUE(pages[0].contains(QStringLiteral("Имя Ворлена: Рабочий")));
        EXPECT_TRUE(pages[0].contains(QStringLiteral("Серийный номер Ворлена: 0000000007")));
        EXPECT_TRUE(pages[0].contains(QStringLiteral("Код регистрации: : 1234567890123456")));
        EXPECT_TRUE(pages[0].contains(QStringLiteral("Дата регистрации: ") + today));
        // The PIN appears only on the second page, never on the registration page.
        EXPECT_FALSE(pages[0].contains(QStringLiteral("PIN-код")));
        if (c.pages == 2) {
            EXPECT_TRUE(pages[1].contains(QStringLiteral("PIN-код: : 583920")));
        }
    }
}

TEST_F(PrintDialogTest, ClosingRegistrationDialogAsksUntilAPrintWasAccepted)
{
    PrintRegCodeDialog dialog(QStringLiteral("Регистрация"), QStringLiteral("Рабочий"), QStringLiteral("0000000007"),
                              QStringLiteral("1234567890123456"), QStringLiteral("583920"));
    dialog.setPrinterChooser(&chooser);
    dialog.show();
    // The answerer replies to every question box opened while close() runs; setAnswer changes the
    // reply for later questions.
    BoxAnswerer answerer("cancelButtonClicked");

    // Cancel keeps the dialog open, so close() returns false.
    EXPECT_FALSE(dialog.close()); // Cancel: stays
    EXPECT_TRUE(dialog.isVisible());

    answerer.setAnswer("yesButtonClicked");
    // Yes leads to the chooser, which declines: the chooser is called once, nothing counts as
    // printed, and no PDF appears.
    chooser.accept = false;       // Yes, then the print dialog is cancelled: stays, not printed
    EXPECT_FALSE(dialog.close());
    EXPECT_EQ(chooser.calls, 1);
    EXPECT_FALSE(dialog.isPrinted());
    EXPECT_FALSE(QFile::exists(chooser.pdfPath));

    // The question comes again. With Yes and an accepted chooser the codes are printed, but
    // close() still returns false and the dialog stays; a further close() is needed.
    chooser.accept = true;        // asked again; Yes and the print dialog accepted: printed, stays
    EXPECT_FALSE(dialog.close());
    EXPECT_TRUE(dialog.isPrinted());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(answerer.texts, (QStringList{kRegQuestion, kRegQuestion, kRegQuestion}));
    // 0x414000 is Yes, No and Cancel together (0x4000 | 0x10000 | 0x400000), so this question
    // offers Cancel, unlike showQuestion's Yes|No.
    EXPECT_EQ(answerer.buttons.last(), 0x414000);

    // Once printed, close() succeeds without asking, which leaves the count of questions at three.
    EXPECT_TRUE(dialog.close());  // printed: closes without a question
    EXPECT_EQ(answerer.texts.size(), 3);
    EXPECT_FALSE(dialog.isVisible());
}

// Escape closes through the question too, so it never drops codes that were not printed.
TEST_F(PrintDialogTest, EscapeAsksBeforeClosingAnUnprintedDialog)
{
    PrintPinCodeDialog pin(QStringLiteral("Смена PIN кода"), QStringLiteral("n"), QStringLiteral("1"),
                           QStringLiteral("204617"), false);
    PrintRegCodeDialog reg(QStringLiteral("Регистрация"), QStringLiteral("n"), QStringLiteral("1"),
                           QStringLiteral("1234567890123456"), QString());
    // Both dialogs are driven through BaseDialog pointers, each paired with its own question text.
    const std::pair<BaseDialog *, QString> cases[] = {{&pin, kPinQuestion}, {&reg, kRegQuestion}};
    for (const auto &[dialog, question] : cases) {
        dialog->show();
        BoxAnswerer answerer("cancelButtonClicked");
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the Escape press synchronously, so the question has already been
        // answered when the checks run.
        QApplication::sendEvent(dialog, &escape);
        EXPECT_TRUE(dialog->isVisible()) << question.toStdString();
        EXPECT_EQ(answerer.texts, QStringList{question});
        // This test never gives the chooser to either dialog, so the chooser count stays at 0.
        EXPECT_EQ(chooser.calls, 0);
    }
}

TEST_F(PrintDialogTest, ClosingAnswersNoOrAClosedQuestionLetTheDialogGo)
{
    // A No answer and a closed question box both let close() succeed at once, without printing and
    // without reaching the chooser.
    for (const char *answer : {"noButtonClicked", "closeClicked"}) {
        PrintPinCodeDialog dialog(QStringLiteral("Смена PIN кода"), QStringLiteral("n"), QStringLiteral("1"),
                                  QStringLiteral("204617"), false);
        dialog.setPrinterChooser(&chooser);
        dialog.show();
        BoxAnswerer answerer(answer);
        EXPECT_TRUE(dialog.close()) << answer;
        EXPECT_EQ(answerer.texts, QStringList{kPinQuestion});
        EXPECT_EQ(chooser.calls, 0);
    }
}

TEST_F(PrintDialogTest, PinDialogCountsOnlyAnAcceptedPrint)
{
    PrintPinCodeDialog dialog(QStringLiteral("Разблокирование Ворлена"), QStringLiteral("Рабочий"),
                              QStringLiteral("0000000007"), QStringLiteral("204617"), true);
    ASSERT_NE(dialog.rootObject(), nullptr);
    // The last constructor argument true turns on isUnlock in the QML root; the other tests pass
    // false.
    EXPECT_TRUE(dialog.rootObject()->property("isUnlock").toBool());
    EXPECT_EQ(dialog.rootObject()->property("pinCodeVorlen").toString(), QStringLiteral("204617"));
    dialog.setPrinterChooser(&chooser);
    dialog.show();

    chooser.accept = false;
    // The print button with a declining chooser leaves isPrinted false, so the later close() still
    // asks.
    ASSERT_TRUE(emitRoot(dialog, "printButtonClicked"));
    EXPECT_FALSE(dialog.isPrinted());
    BoxAnswerer answerer("cancelButtonClicked");
    EXPECT_FALSE(dialog.close()); // a cancelled print dialog still leaves the PIN unprinted
    EXPECT_EQ(answerer.texts, QStringList{kPinQuestion});

    chooser.accept = true;
    ASSERT_TRUE(emitRoot(dialog, "printButtonClicked"));
    EXPECT_TRUE(dialog.isPrinted());
    // After an accepted print, close() succeeds without a second question; the answerer's count
    // stays at one.
    EXPECT_TRUE(dialog.close());
    EXPECT_EQ(answerer.texts.size(), 1);

    const QString text = pdfText();
    EXPECT_TRUE(text.contains(QStringLiteral("Новый PIN-код Ворлена")));
    EXPECT_TRUE(text.contains(QStringLiteral("Имя Ворлена: Рабочий")));
    EXPECT_TRUE(text.contains(QStringLiteral("Серийный номер Ворлена: 0000000007")));
    // The PIN printout says "PIN код" without the hyphen used on the registration page, and the
    // checks match that text exactly.
    EXPECT_TRUE(text.contains(QStringLiteral("PIN код: 204617")));
    EXPECT_TRUE(text.contains(QStringLiteral("Дата регистрации: ") + today));
}

TEST_F(PrintDialogTest, PinDocumentHasABoldLargeHeadingAndTheDataBelow)
{
    PrintPinCodeDialog dialog(QStringLiteral("t"), QStringLiteral("Рабочий"), QStringLiteral("0000000007"),
                              QStringLiteral("204617"), false);
    QTextDocument document;
    // The base size is read from a fresh document's default font; the heading must be 10 points
    // above it and the last block 5 points above it.
    const qreal base = document.defaultFont().pointSizeF();
    dialog.buildDocument(document);
    const QTextBlock heading = document.begin();
    EXPECT_EQ(heading.text(), QStringLiteral("Новый PIN-код Ворлена"));
    EXPECT_EQ(heading.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Bold may be set on the block's character format or on its first fragment; either passes.
    EXPECT_TRUE(heading.charFormat().font().bold() || heading.begin().fragment().charFormat().font().bold());
    EXPECT_DOUBLE_EQ(heading.begin().fragment().charFormat().font().pointSizeF(), base + 10);
    const QString plain = document.toPlainText();
    // Blank lines in the plain text are empty blocks, so the number of newlines between the data
    // lines is part of the layout being checked.
    EXPECT_TRUE(plain.endsWith(QStringLiteral("Имя Ворлена: Рабочий\nСерийный номер Ворлена: 0000000007\n\nPIN код: 204617\n\n\n\nДата регистрации: ")
                               + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
    const QTextBlock last = document.lastBlock();
    EXPECT_DOUBLE_EQ(last.begin().fragment().charFormat().font().pointSizeF(), base + 5);
    EXPECT_FALSE(last.begin().fragment().charFormat().font().bold());
    // Only the horizontal bits of the alignment are compared: the date line must not be centred
    // like the heading.
    EXPECT_NE(last.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}
