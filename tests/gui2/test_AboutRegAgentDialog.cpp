// The about box and the computer registration dialog.
#include "AboutDialog.h"
#include "DialogTestSupport.h"
#include "RegAgentDialog.h"

using namespace Vorlen::Shared::Gui2;
using namespace DialogTest;

namespace {
// Runs each test with the dialog folder set to the source tree's qml/base.
class SmallDialogTest : public QmlDialogTest {};
} // namespace

TEST_F(SmallDialogTest, AboutBoxTakesItsTitleFromTheFileAndOkHidesIt)
{
    AboutDialog about(QStringLiteral("ПАК \"Личный Ворлен\""), QStringLiteral("Revuvidov Avuzu"),
                      QStringLiteral("1.0 (build 7) x"));
    QObject *root = about.rootObject();
    ASSERT_NE(root, nullptr);
    // The window title is expected to match the file's own captionText, not a value passed in.
    EXPECT_EQ(about.windowTitle(), root->property("captionText").toString());
    EXPECT_EQ(root->property("productName").toString(), QStringLiteral("ПАК \"Личный Ворлен\""));
    EXPECT_EQ(root->property("moduleName").toString(), QStringLiteral("Revuvidov Avuzu"));
    EXPECT_EQ(root->property("moduleVersion").toString(), QStringLiteral("1.0 (build 7) x"));
    about.show();
    ASSERT_TRUE(emitRoot(about, "okButtonClicked"));
    EXPECT_FALSE(about.isVisible());
}

// A plain test: the fixture folder replaces the dialog folder, and its destructor hands the folder
// back to the source tree. The file has no captionText, so the title stays empty while productName
// is still filled.
TEST(AboutDialogFixture, NoCaptionInTheFileGivesAnEmptyTitle)
{
    QmlFixture fixture;
    fixture.write(QStringLiteral("AboutDialog.qml"), "import QtQuick\nItem { width: 100; height: 50\n"
                                                     "property string productName; signal okButtonClicked() }\n");
    AboutDialog about(QStringLiteral("p"), QStringLiteral("m"), QStringLiteral("v"));
    ASSERT_NE(about.rootObject(), nullptr);
    EXPECT_TRUE(about.windowTitle().isEmpty());
    EXPECT_EQ(about.rootObject()->property("productName").toString(), QStringLiteral("p"));
}

TEST_F(SmallDialogTest, ComputerRegistrationAcceptsOnlyANonEmptyName)
{
    // Cases pair the root signal with the typed name. An emptied name with ok gives result 0 and
    // an empty host name, and cancel or close keep the proposed name with result 0.
    const struct {
        const char *signal;
        const char *typed; // null: left as proposed
        int result;
        QString hostName;
    } cases[] = {
        {"okButtonClicked", nullptr, 1, "buh-ws-014"},
        {"okButtonClicked", "Бухгалтерия-2", 1, "Бухгалтерия-2"},
        {"okButtonClicked", "", 0, ""},
        {"cancelButtonClicked", "other", 0, "buh-ws-014"},
        {"closeClicked", "other", 0, "buh-ws-014"},
    };
    for (const auto &c : cases) {
        // A fresh dialog per case, so each starts from the proposed name.
        RegAgentDialog dialog(QStringLiteral("Revuvidov Avuzu. Регистрация"), QStringLiteral("Имя компьютера"),
                              QStringLiteral("buh-ws-014"));
        QObject *root = dialog.rootObject();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->property("titleText").toString(), QStringLiteral("Имя компьютера"));
        EXPECT_EQ(root->property("enteredText").toString(), QStringLiteral("buh-ws-014"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Revuvidov Avuzu. Регистрация"));
        if (c.typed)
            root->setProperty("enteredText", QString::fromUtf8(c.typed));
        // The signal is emitted inside exec(); a result of -100 means the dialog never closed and
        // the guard ended it.
        EXPECT_EQ(execWith(dialog, [&] { emitRoot(dialog, c.signal); }), c.result) << c.signal;
        EXPECT_EQ(dialog.getHostName(), c.hostName) << c.signal;
    }
}
