// The QML dialog base: the dialog folder, loading failures, the common root contract.
#include "BaseDialog.h"
#include "QmlFileError.h"
#include "DialogTestSupport.h"
#include "GuiLibrary.h"
#include "MsgBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <stdexcept>

using namespace Vorlen::Shared::Gui2;
using namespace DialogTest;

namespace {

// A dialog of the base class alone, loading one file of the dialog folder.
class PlainDialog : public BaseDialog {
public:
    // The file name is appended to the folder as is, so callers pass it with a leading slash, as
    // in "/Plain.qml".
    explicit PlainDialog(const QString &fileName, QWidget *parent = nullptr) : BaseDialog(parent)
    {
        setQML(qmlFolder() + fileName);
    }
};

// A root offering the optional parts the base dialog looks for: captionText, actualWidth, the drag
// offsets signal and closeClicked.
const QByteArray kFrame = R"(import QtQuick
Rectangle {
    property string captionText: ""
    property int actualWidth: 400
    width: 400; height: 150
    signal positionChanged(int dx, int dy)
    signal closeClicked()
})";

} // namespace

// A relative folder is joined to the program folder and loses a trailing slash, so "qml/dark/"
// becomes the program folder plus "/qml/dark"; an absolute one is kept as given.
TEST(QmlFolder, RelativeFolderLiesInTheProgramFolderAbsoluteStaysAsGiven)
{
    const QString app = QCoreApplication::applicationDirPath();
    const struct {
        QString configured;
        QString expected;
    } cases[] = {
        {QStringLiteral("qml/base"), app + QStringLiteral("/qml/base")},
        {QStringLiteral("qml/dark/"), app + QStringLiteral("/qml/dark")},
        {QStringLiteral("/opt/vorlen/qml"), QStringLiteral("/opt/vorlen/qml")},
    };
    for (const auto &c : cases) {
        registerGuiLibrary(c.configured);
        EXPECT_EQ(qmlFolder(), c.expected) << c.configured.toStdString();
    }
    registerGuiLibrary(QString()); // empty keeps the folder in force
    EXPECT_EQ(qmlFolder(), QStringLiteral("/opt/vorlen/qml"));
    // Plain tests share the folder setting, so it goes back to the source tree for the tests that
    // follow.
    useSourceQml();
}

TEST(QmlFolder, ConfiguredFolderIsWhereDialogsLoadFrom)
{
    QmlFixture fixture;
    fixture.write(QStringLiteral("Plain.qml"), kFrame);
    PlainDialog dialog(QStringLiteral("/Plain.qml"));
    EXPECT_NE(dialog.rootObject(), nullptr);
}

TEST(BaseDialogLoad, MissingFileThrowsWithItsPathAndShowsNothing)
{
    QmlFixture fixture;
    // The exception must carry the full path the dialog tried: the fixture folder plus the file
    // name.
    const QString path = fixture.path() + QStringLiteral("/Absent.qml");
    try {
        PlainDialog dialog(QStringLiteral("/Absent.qml"));
        FAIL() << "no exception";
    } catch (const QmlFileError &e) {
        EXPECT_EQ(e.path(), path);
    }
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible());
}

TEST(BaseDialogLoad, FileWithSyntaxErrorGivesAnEmptyDialogThatStillCloses)
{
    QmlFixture fixture;
    fixture.write(QStringLiteral("Broken.qml"), "import QtQuick\nRectangle { width: 10; }}\n");
    // A syntax error gives no root instead of an exception, yet the window keeps its dialog and
    // frameless flags, and close() inside exec() ends it with 0.
    PlainDialog dialog(QStringLiteral("/Broken.qml"));
    EXPECT_EQ(dialog.rootObject(), nullptr);
    EXPECT_EQ(dialog.windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint),
              Qt::Dialog | Qt::FramelessWindowHint);
    EXPECT_EQ(execWith(dialog, [&] { dialog.close(); }), 0);
}

TEST(BaseDialogRoot, ActualWidthFixesTheWidthOnlyAndCaptionReachesTheRoot)
{
    QmlFixture fixture;
    fixture.write(QStringLiteral("Plain.qml"), kFrame);
    PlainDialog dialog(QStringLiteral("/Plain.qml"));
    ASSERT_NE(dialog.rootObject(), nullptr);
    // actualWidth 400 pins both width bounds to 400, while the height keeps the full 0 to
    // QWIDGETSIZE_MAX range.
    EXPECT_EQ(dialog.minimumWidth(), 400);
    EXPECT_EQ(dialog.maximumWidth(), 400);
    EXPECT_EQ(dialog.minimumHeight(), 0);
    EXPECT_EQ(dialog.maximumHeight(), QWIDGETSIZE_MAX);

    dialog.setCaption(QStringLiteral("Заголовок"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Заголовок"));
    EXPECT_EQ(dialog.rootObject()->property("captionText").toString(), QStringLiteral("Заголовок"));
}

TEST(BaseDialogRoot, RootWithoutOptionalPropertiesLeavesSizeFreeAndGetsNoCaptionProperty)
{
    QmlFixture fixture;
    fixture.write(QStringLiteral("Bare.qml"), "import QtQuick\nItem { width: 200; height: 100 }\n");
    PlainDialog dialog(QStringLiteral("/Bare.qml"));
    ASSERT_NE(dialog.rootObject(), nullptr);
    // Without actualWidth the width stays unbounded, and setCaption sets the window title without
    // adding a captionText property to the root.
    EXPECT_EQ(dialog.maximumWidth(), QWIDGETSIZE_MAX);
    dialog.setCaption(QStringLiteral("Заголовок"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Заголовок"));
    EXPECT_FALSE(dialog.rootObject()->property("captionText").isValid());
}

TEST(BaseDialogRoot, DragOffsetsMoveTheWindowAndCloseRejects)
{
    QmlFixture fixture;
    fixture.write(QStringLiteral("Plain.qml"), kFrame);
    PlainDialog dialog(QStringLiteral("/Plain.qml"));
    dialog.move(100, 100);
    dialog.show();
    const QPoint start = dialog.pos();
    // The root's offsets (5, -3) must move the window from its shown position by exactly that
    // amount.
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog.rootObject(), "positionChanged",
                                          Q_ARG(int, 5), Q_ARG(int, -3)));
    EXPECT_EQ(dialog.pos(), start + QPoint(5, -3));

    // closeClicked must reject once, hide the dialog and leave result 0.
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    ASSERT_TRUE(emitRoot(dialog, "closeClicked"));
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
}

// A drag on the title bar goes to the window system first; where it declines (offscreen
// here, like any platform without system moves) the frame's own offsets move the window.
TEST(BaseDialogRoot, TitleBarDragFallsBackToOwnMovesWhereTheSystemDeclines)
{
    // A plain test, so the source folder is chosen here for the box's file.
    useSourceQml();
    MsgBoxInformation dialog(QStringLiteral("Заголовок"), QStringLiteral("Текст"));
    dialog.move(100, 100);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QPoint start = dialog.pos();
    QWindow *window = dialog.windowHandle();
    // Pressing at (40, 10) and moving to (60, 25) is a (20, 15) drag, the offset the window is
    // expected to have moved by.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(40, 10));
    QTest::mouseMove(window, QPoint(60, 25));
    // The window followed the pointer, which is back over the pressed point.
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(40, 10));
    // After the release, no system move may be reported as still running.
    EXPECT_FALSE(dialog.rootObject()->property("systemMoving").toBool());
    EXPECT_EQ(dialog.pos(), start + QPoint(20, 15));
}

// A window manager may put a new window elsewhere than asked, or place the parent only after
// the box was centred over where the parent was asked to go. Until the box has settled it
// goes back over where its parent really is; a place the user gave it stays, and once settled
// the box no longer follows its parent.
TEST(BaseDialogPlacement, BoxSettlesCentredOverWhereItsParentReallyIs)
{
    const struct {
        const char *label;
        QPoint boxMovedBy;    // by the window manager, or by the user's drag
        QPoint parentMovedBy; // by the window manager
        bool byUser;
    } cases[] = {
        {"box placed elsewhere", {-180, -100}, {0, 0}, false},
        {"parent placed late", {0, 0}, {-140, 60}, false},
        {"both", {150, 20}, {-140, 60}, false},
        {"user drag", {40, 30}, {0, 0}, true},
    };
    // One fixture file serves every case; parent and box are rebuilt per case.
    QmlFixture fixture;
    fixture.write(QStringLiteral("Plain.qml"), kFrame);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QWidget parent;
        parent.setGeometry(150, 120, 500, 350);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
        PlainDialog box(QStringLiteral("/Plain.qml"), &parent);
        QSignalSpy settled(&box, &BaseDialog::placementSettled);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        // The asked place is the box centred over the parent before anything moves.
        const QPoint asked = box.geometry().center();
        EXPECT_EQ(asked, parent.geometry().center());
        // A user drag is sent as root offsets, a window manager's choice as a direct move of the
        // box.
        if (c.byUser)
            QMetaObject::invokeMethod(box.rootObject(), "positionChanged", Q_ARG(int, c.boxMovedBy.x()), Q_ARG(int, c.boxMovedBy.y()));
        else
            box.move(box.pos() + c.boxMovedBy);
        parent.move(parent.pos() + c.parentMovedBy);
        // The settled signal may already have come while the moves were processed; otherwise the
        // test waits up to 5 s.
        ASSERT_TRUE(settled.count() == 1 || settled.wait(5000));
        // E.g. the user drag case expects asked + (40, 30), while every other case expects the
        // parent's centre after its own move.
        const QPoint expected = c.byUser ? asked + c.boxMovedBy : parent.geometry().center();
        EXPECT_EQ(box.geometry().center(), expected);

        const QPoint settledAt = box.pos();
        // Once settled, a (30, 30) parent move must leave the box where it is.
        parent.move(parent.pos() + QPoint(30, 30));
        QCoreApplication::processEvents();
        EXPECT_EQ(box.pos(), settledAt);
    }
}

TEST(QmlType, FilesCanImportTheDeviceItemType)
{
    QmlFixture fixture;
    // The fixture folder is registered again here, with the return value checked to be
    // non-negative.
    EXPECT_GE(registerGuiLibrary(fixture.path()), 0);
    fixture.write(QStringLiteral("Typed.qml"), "import QtQuick\nimport VorlenGUILibrary 1.0\n"
                                               "Item { width: 10; height: 10\n"
                                               "property VorlenDeviceItem current: VorlenDeviceItem {}\n"
                                               "property string serial: current.serialNumber }\n");
    PlainDialog dialog(QStringLiteral("/Typed.qml"));
    ASSERT_NE(dialog.rootObject(), nullptr);
    // An item built with no values reads back serialNumber as this text through the QML property
    // binding.
    EXPECT_EQ(dialog.rootObject()->property("serial").toString(), QStringLiteral("4294967295"));
}
