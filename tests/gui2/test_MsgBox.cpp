// Message boxes: results per button, the helpers, the buttons a question offers.
#include "DialogTestSupport.h"
#include "MsgBox.h"

#include <memory>

using namespace Vorlen::Shared::Gui2;
using namespace DialogTest;

namespace {

class MsgBoxTest : public QmlDialogTest {};

// Chooses the box class by comparing kind as text; any kind not matched, "question" included,
// falls through to MsgBoxQuestion. Every box gets the same title, which the title test below
// compares against.
std::unique_ptr<MsgBox> makeBox(const std::string &kind, const QString &text)
{
    const QString title = QStringLiteral("Revuvidov Avuzu");
    if (kind == "information")
        return std::make_unique<MsgBoxInformation>(title, text);
    if (kind == "warning")
        return std::make_unique<MsgBoxWarning>(title, text);
    if (kind == "critical")
        return std::make_unique<MsgBoxCritical>(title, text);
    return std::make_unique<MsgBoxQuestion>(title, text);
}

} // namespace

TEST_F(MsgBoxTest, EachButtonEndsTheBoxWithItsCodeAndClosingGivesZero)
{
    // The expected results are QMessageBox standard button values: 1024 is Ok, 16384 Yes, 65536 No
    // and 4194304 Cancel. Closing the box through closeClicked gives 0 for an information box and
    // for a question alike.
    const struct {
        std::string kind;
        const char *signal;
        int result;
    } cases[] = {
        {"information", "okButtonClicked", 1024},
        {"warning", "okButtonClicked", 1024},
        {"critical", "okButtonClicked", 1024},
        {"question", "yesButtonClicked", 16384},
        {"question", "noButtonClicked", 65536},
        {"question", "cancelButtonClicked", 4194304},
        {"information", "closeClicked", 0},
        {"question", "closeClicked", 0},
    };
    for (const auto &c : cases) {
        auto box = makeBox(c.kind, QStringLiteral("Текст"));
        // The ASSERT stops the test at the first box whose QML root did not load, so emitRoot is
        // never handed a box without a root.
        ASSERT_NE(box->rootObject(), nullptr) << c.kind;
        // execWith gets a lambda that emits the case's root signal, and its return value must be
        // the button's code, so the signal alone decides the result.
        EXPECT_EQ(execWith(*box, [&] { emitRoot(*box, c.signal); }), c.result)
            << c.kind << " " << c.signal;
    }
}

TEST_F(MsgBoxTest, TitleAndMessageReachTheFileAndMarkupStaysText)
{
    // The message mixes tags, an entity, an img element and a newline, so a box that rendered
    // markup, decoded the entity or dropped the line break would fail one of the checks below.
    const QString message = QStringLiteral("<b>Ворлен</b> &amp; <img src=x>\nвторая строка");
    // Each literal is copied into a std::string so makeBox compares kinds by value rather than by
    // pointer.
    for (const std::string kind : {"information", "warning", "critical", "question"}) {
        auto box = makeBox(kind, message);
        ASSERT_NE(box->rootObject(), nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Revuvidov Avuzu"));
        EXPECT_EQ(box->rootObject()->property("captionText").toString(), QStringLiteral("Revuvidov Avuzu"));
        EXPECT_EQ(box->rootObject()->property("messageText").toString(), message);
        EXPECT_TRUE(shownAsPlainText(box->rootObject(), message)) << kind;
    }
}

TEST_F(MsgBoxTest, HelpersReturnTheBoxResult)
{
    // The answerer clicks Ok in every box the helpers open and records each box's text in order.
    // The texts check below therefore proves that three boxes opened, one per call, in call order.
    BoxAnswerer ok("okButtonClicked");
    EXPECT_EQ(showInformation(nullptr, QStringLiteral("Revuvidov Avuzu"), QStringLiteral("a")), 1024);
    EXPECT_EQ(showWarning(nullptr, QStringLiteral("Revuvidov Avuzu"), QStringLiteral("b")), 1024);
    EXPECT_EQ(showCritical(nullptr, QStringLiteral("Revuvidov Avuzu"), QStringLiteral("c")), 1024);
    EXPECT_EQ(ok.texts, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(MsgBoxTest, QuestionOffersOnlyTheWantedButtons)
{
    const struct {
        QMessageBox::StandardButtons buttons;
        bool yes, no, cancel;
    } cases[] = {
        {QMessageBox::Yes | QMessageBox::No, true, true, false},
        {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, true, true, true},
    };
    for (const auto &c : cases) {
        // The fourth constructor argument is the button set; the QML root must report the same set
        // as an int, plus one has-flag per button.
        MsgBoxQuestion box(QStringLiteral("Revuvidov Avuzu"), QStringLiteral("?"), nullptr, c.buttons);
        QObject *root = box.rootObject();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->property("buttons").toInt(), c.buttons.toInt());
        EXPECT_EQ(root->property("hasYes").toBool(), c.yes);
        EXPECT_EQ(root->property("hasNo").toBool(), c.no);
        EXPECT_EQ(root->property("hasCancel").toBool(), c.cancel);
    }
}

TEST_F(MsgBoxTest, ShowQuestionPassesTheButtonsAndStillReportsCancel)
{
    // The question is asked for Yes and No only, yet the answer is cancelButtonClicked, and the
    // helper still returns Cancel (4194304).
    BoxAnswerer cancel("cancelButtonClicked");
    EXPECT_EQ(showQuestion(nullptr, QStringLiteral("Revuvidov Avuzu"), QStringLiteral("?"),
                           QMessageBox::Yes | QMessageBox::No),
              4194304);
    ASSERT_EQ(cancel.buttons.size(), 1);
    // 0x14000 is Yes (0x4000) or'ed with No (0x10000), the exact set passed to showQuestion, so
    // Cancel was not added to it.
    EXPECT_EQ(cancel.buttons.first(), 0x14000);
}
