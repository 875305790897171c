// The code and PIN entry dialogs: what they write, read and check.
#include "ChangePinVorlenDialog.h"
#include "ConfirmRegCodeDialog.h"
#include "DialogTestSupport.h"
#include "EnterCodeDialog.h"
#include "RegVorlenDialog.h"
#include "UnlockVorlenDialog.h"

#include "TestSupport.h"

#include <QApplication>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTest>

using namespace Vorlen::Shared::Gui2;
using namespace DialogTest;

namespace {

// Runs each test with the dialog folder set to the source tree's qml/base.
class CodeDialogTest : public QmlDialogTest {};

// Exact warning texts, compared with what BoxAnswerer records from each box.
const QString kMismatch = QStringLiteral("Подтверждение PIN-кода не совпадает с PIN-кодом!");
const QString kNoPin = QStringLiteral("Не указан PIN-код!");

// The property must exist on the root first, since setProperty with an undeclared name would add a
// dynamic property the QML never reads. A failed ASSERT here only returns from this helper, not
// from the test.
void setRoot(BaseDialog &dialog, const char *name, const QVariant &value)
{
    ASSERT_TRUE(dialog.rootObject()->property(name).isValid()) << name;
    dialog.rootObject()->setProperty(name, value);
}

} // namespace

TEST_F(CodeDialogTest, EnterCodeDialogVariantsTellTheFileWhichCodeItAsks)
{
    EnterPinCodeDialog pin(QStringLiteral("Доступ к Ворлену"), QStringLiteral("Рабочий"), QStringLiteral("0000000007"));
    EnterRegCodeDialog reg(QStringLiteral("Регистрация Ворлена"), QStringLiteral("Рабочий"), QStringLiteral("0000000007"));
    // Both variants share the EnterCodeDialog base and the same root properties; isRegCode alone
    // tells them apart.
    for (EnterCodeDialog *dialog : {static_cast<EnterCodeDialog *>(&pin), static_cast<EnterCodeDialog *>(&reg)}) {
        QObject *root = dialog->rootObject();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->property("idVorlen").toString(), QStringLiteral("0000000007"));
        EXPECT_EQ(root->property("nameVorlen").toString(), QStringLiteral("Рабочий"));
    }
    EXPECT_FALSE(pin.rootObject()->property("isRegCode").toBool());
    EXPECT_TRUE(reg.rootObject()->property("isRegCode").toBool());
    EXPECT_EQ(pin.windowTitle(), QStringLiteral("Доступ к Ворлену"));
}

TEST_F(CodeDialogTest, EnterCodeDialogAcceptsAnyCodeAndCancelRejects)
{
    EnterPinCodeDialog dialog(QStringLiteral("Доступ"), QStringLiteral("n"), QStringLiteral("0000000007"));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    // Both a code and an empty code are accepted with result 1, so accepted counts 2 after the
    // loop.
    for (const QString &code : {QStringLiteral("1234"), QString()}) {
        setRoot(dialog, "code", code);
        ASSERT_TRUE(emitRoot(dialog, "okButtonClicked"));
        EXPECT_EQ(dialog.getCode(), code);
        EXPECT_EQ(dialog.result(), 1);
    }
    EXPECT_EQ(accepted.count(), 2);
    ASSERT_TRUE(emitRoot(dialog, "cancelButtonClicked"));
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(dialog.result(), 0);
}

// Keys go through the real view, so this checks the QML field's input mask and its Enter handling.
TEST_F(CodeDialogTest, TypingTheCodeAndPressingEnterAccepts)
{
    EnterRegCodeDialog dialog(QStringLiteral("Регистрация"), QStringLiteral("n"), QStringLiteral("0000000007"));
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.show();
    // The dialog must be active and the view focused before keys reach the QML field; focus is
    // waited for up to 5 s.
    QApplication::setActiveWindow(&dialog);
    QQuickWidget *view = dialog.declarativeView();
    view->setFocus();
    ASSERT_TRUE(VorlenTest::waitFor([&] { return view->hasFocus(); }, std::chrono::seconds(5)));
    // Letters are refused by the digit mask of a registration code.
    QTest::keyClicks(view, QStringLiteral("12ab34"));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(dialog.getCode(), QStringLiteral("1234"));
}

TEST_F(CodeDialogTest, RegVorlenDialogChecksAPinTypedByTheUser)
{
    // E.g. without a password any entries pass with an empty PIN, and automatic mode ignores a
    // mismatch and also yields an empty PIN. An empty manual PIN warns kNoPin rather than
    // kMismatch, and "Ab12" against "ab12" counts as a mismatch.
    const struct {
        bool usePassword, isAuto;
        QString pin, repeat;
        QString warning; // empty: accepted
        QString resultPin;
    } cases[] = {
        {false, false, "1234", "9999", "", ""},
        {true, true, "1234", "1243", "", ""},
        {true, false, "1234", "1243", kMismatch, ""},
        {true, false, "", "", kNoPin, ""},
        {true, false, "Ab12", "ab12", kMismatch, ""},
        {true, false, "1234", "1234", "", "1234"},
    };
    // A fresh dialog per case, so entries from one case do not carry into the next.
    for (const auto &c : cases) {
        RegVorlenDialog dialog(QStringLiteral("Регистрация Ворлена"));
        ASSERT_NE(dialog.rootObject(), nullptr);
        setRoot(dialog, "nameVorlen", QStringLiteral("Рабочий"));
        setRoot(dialog, "isUsePassword", c.usePassword);
        setRoot(dialog, "isAuto", c.isAuto);
        setRoot(dialog, "pinCode", c.pin);
        setRoot(dialog, "pinCodeRepeat", c.repeat);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        // Created before the emit, so the warning box opened while ok is handled is answered, and
        // its text recorded, by the time emitRoot returns.
        BoxAnswerer answerer("okButtonClicked");
        ASSERT_TRUE(emitRoot(dialog, "okButtonClicked"));
        const std::string label = c.pin.toStdString() + "/" + c.repeat.toStdString();
        if (c.warning.isEmpty()) {
            EXPECT_EQ(accepted.count(), 1) << label;
            EXPECT_TRUE(answerer.texts.isEmpty()) << label;
            EXPECT_EQ(dialog.getName(), QStringLiteral("Рабочий"));
            EXPECT_EQ(dialog.getPinCode(), c.resultPin) << label;
            EXPECT_EQ(dialog.isUsePassword(), c.usePassword);
            // Auto is reported only when a password is used at all.
            EXPECT_EQ(dialog.isAutoPassword(), c.usePassword && c.isAuto);
        } else {
            EXPECT_EQ(accepted.count(), 0) << label;
            EXPECT_EQ(answerer.texts, QStringList{c.warning}) << label;
            // The entries stay as the user left them.
            EXPECT_EQ(dialog.rootObject()->property("pinCode").toString(), c.pin);
        }
    }
}

// Before ok, the dialog reports a password in use, manual entry and no PIN.
TEST_F(CodeDialogTest, RegVorlenDialogDefaultsBeforeOk)
{
    RegVorlenDialog dialog(QStringLiteral("Регистрация Ворлена"));
    EXPECT_TRUE(dialog.isUsePassword());
    EXPECT_FALSE(dialog.isAutoPassword());
    EXPECT_TRUE(dialog.getPinCode().isEmpty());
}

TEST_F(CodeDialogTest, UnlockAndChangePinRefuseOnlyAMismatchedRepetition)
{
    // Here an empty pair is accepted, unlike in RegVorlenDialog; automatic mode accepts a mismatch
    // and gives an empty PIN.
    const struct {
        bool isAuto;
        QString pin, repeat;
        bool accepted;
        QString resultPin;
    } cases[] = {
        {false, "", "", true, ""},
        {false, "123456", "123456", true, "123456"},
        {true, "123456", "654321", true, ""},
        {false, "123456", "654321", false, ""},
    };
    for (const auto &c : cases) {
        // Both dialogs get the same PIN pair, so each case checks them alike.
        UnlockVorlenDialog unlock(QStringLiteral("Разблокирование Ворлена"));
        ChangePinVorlenDialog change(QStringLiteral("Смена PIN кода Ворлена"));
        ASSERT_NE(unlock.rootObject(), nullptr);
        ASSERT_NE(change.rootObject(), nullptr);
        setRoot(unlock, "regCode", QStringLiteral("1234567890123456"));
        setRoot(unlock, "isAuto", c.isAuto);
        setRoot(unlock, "pinCode", c.pin);
        setRoot(unlock, "pinCodeRepeat", c.repeat);
        setRoot(change, "oldPinCode", QStringLiteral("000111"));
        setRoot(change, "isAuto", c.isAuto);
        setRoot(change, "newPinCode", c.pin);
        setRoot(change, "newPinCodeRepeat", c.repeat);

        // One answerer serves both dialogs, so a mismatch records the same warning twice, once per
        // dialog.
        BoxAnswerer answerer("okButtonClicked");
        QSignalSpy unlockAccepted(&unlock, &QDialog::accepted);
        QSignalSpy changeAccepted(&change, &QDialog::accepted);
        ASSERT_TRUE(emitRoot(unlock, "okButtonClicked"));
        ASSERT_TRUE(emitRoot(change, "okButtonClicked"));
        EXPECT_EQ(unlockAccepted.count(), c.accepted ? 1 : 0);
        EXPECT_EQ(changeAccepted.count(), c.accepted ? 1 : 0);
        const QStringList warnings = c.accepted ? QStringList() : QStringList{kMismatch, kMismatch};
        EXPECT_EQ(answerer.texts, warnings);
        // Codes that are not checked are read back whether or not the dialog accepted.
        EXPECT_EQ(unlock.getRegCode(), QStringLiteral("1234567890123456"));
        EXPECT_EQ(change.getOldPinCode(), QStringLiteral("000111"));
        if (c.accepted) {
            EXPECT_EQ(unlock.getPinCode(), c.resultPin);
            EXPECT_EQ(change.getNewPinCode(), c.resultPin);
        }
    }
}

TEST_F(CodeDialogTest, ConfirmRegCodeDialogResults)
{
    {
        ConfirmRegCodeDialog dialog(QStringLiteral("Регистрация"), QStringLiteral("Рабочий"), QStringLiteral("0000000007"));
        ASSERT_NE(dialog.rootObject(), nullptr);
        EXPECT_EQ(dialog.rootObject()->property("idVorlen").toString(), QStringLiteral("0000000007"));
        EXPECT_EQ(dialog.rootObject()->property("nameVorlen").toString(), QStringLiteral("Рабочий"));
        setRoot(dialog, "code", QStringLiteral("1234567890123456"));
        // The view button ends exec() with 2 and leaves the registration code empty. The same
        // dialog is then run again, and ok gives 1 with the code.
        EXPECT_EQ(execWith(dialog, [&] { emitRoot(dialog, "viewButtonClicked"); }), 2);
        EXPECT_TRUE(dialog.getRegCode().isEmpty());
        EXPECT_EQ(execWith(dialog, [&] { emitRoot(dialog, "okButtonClicked"); }), 1);
        EXPECT_EQ(dialog.getRegCode(), QStringLiteral("1234567890123456"));
    }
    ConfirmRegCodeDialog dialog(QStringLiteral("Регистрация"), QStringLiteral("n"), QStringLiteral("1"));
    // Cancel and the frame's close both end with 0, on one dialog run twice.
    EXPECT_EQ(execWith(dialog, [&] { emitRoot(dialog, "cancelButtonClicked"); }), 0);
    EXPECT_EQ(execWith(dialog, [&] { emitRoot(dialog, "closeClicked"); }), 0);
}
