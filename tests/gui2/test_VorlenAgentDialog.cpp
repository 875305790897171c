// The device manager: rows, roles, matching on serial numbers, the QML buttons.
#include "DialogTestSupport.h"
#include "VorlenAgentDialog.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTest>

using namespace Vorlen::Shared::Gui2;
using namespace DialogTest;

namespace {
// The fixture adds tabTo for the keyboard tests; the item and model tests use plain TEST because
// they create no dialog.
class DeviceManagerTest : public QmlDialogTest {
protected:
    // Presses Tab in the shown dialog until item has the keyboard focus (at most eight times).
    static bool tabTo(VorlenAgentDialog &dialog, QQuickItem *item)
    {
        QQuickWindow *quick = dialog.declarativeView()->quickWindow();
        // The loop stops once the item has focus or after eight Tab presses, so a missing focus
        // stop makes tabTo return false instead of looping forever.
        for (int tabs = 0; quick->activeFocusItem() != item && tabs < 8; ++tabs)
            QTest::keyClick(dialog.windowHandle(), Qt::Key_Tab);
        return quick->activeFocusItem() == item;
    }
};
} // namespace

TEST(VorlenDeviceItemTest, PropertiesFollowTheRecord)
{
    DeviceView noName = device(7, 0x44, "");
    // Every byte of this record's name field is set to 0xFF; the table expects an empty
    // description for it.
    noName.name.fill(0xFF);
    // Serials are ten digits, zero-padded (7 becomes "0000000007"); a default DeviceView shows
    // 4294967295, the largest 32-bit unsigned value. The state text depends on status and
    // registered together: status 0x84 reads "Заблокирован" when registered and "Неизвестное" when
    // not.
    const struct {
        DeviceView info;
        bool registered;
        QString serial, description, state;
        bool usePassword;
    } cases[] = {
        {device(7, 0x44, "Рабочий"), true, "0000000007", "Рабочий", "Зарегистрирован", true},
        {device(12345, 0x02, "ab"), false, "0000012345", "ab", "Не зарегистрирован", false},
        {device(1, 0x84, "x"), true, "0000000001", "x", "Заблокирован", false},
        {device(1, 0x84, "x"), false, "0000000001", "x", "Неизвестное", false},
        {DeviceView(), true, "4294967295", "", "Неизвестное", true},
        {noName, false, "0000000007", "", "Не зарегистрирован", true},
        // A name cut in the middle of a character by the 64-byte field.
        {device(7, 0x02, "\xd0\xa0\xd0"), false, "0000000007", QStringLiteral("Р\uFFFD"), "Не зарегистрирован", false},
    };
    for (const auto &c : cases) {
        VorlenDeviceItem item(c.info, c.registered, nullptr);
        EXPECT_EQ(item.serialNumber(), c.serial);
        EXPECT_EQ(item.description(), c.description);
        EXPECT_EQ(item.statusDescription(), c.state) << c.serial.toStdString();
        EXPECT_EQ(item.status(), int(c.info.status));
        EXPECT_EQ(item.registered(), c.registered);
        EXPECT_EQ(item.usePassword(), c.usePassword);
    }
}

TEST(VorlenDeviceItemTest, RolesMapToTheProperties)
{
    VorlenDeviceItem item(device(7, 0x44, "Рабочий"), true, nullptr);
    const QHash<int, QByteArray> roles = item.roleNames();
    // The five roles are numbered one after another from Qt::UserRole + 1. data() returns an
    // invalid QVariant for any other role, Qt::DisplayRole included.
    const int first = Qt::UserRole + 1;
    const QHash<int, QByteArray> expected{{first, "serialNumber"}, {first + 1, "description"}, {first + 2, "status"},
                                          {first + 3, "statusDescription"}, {first + 4, "registered"}};
    EXPECT_EQ(roles, expected);
    EXPECT_EQ(item.data(first).toString(), QStringLiteral("0000000007"));
    EXPECT_EQ(item.data(first + 1).toString(), QStringLiteral("Рабочий"));
    EXPECT_EQ(item.data(first + 2).toInt(), 0x44);
    EXPECT_EQ(item.data(first + 3).toString(), QStringLiteral("Зарегистрирован"));
    EXPECT_EQ(item.data(first + 4).toBool(), true);
    EXPECT_FALSE(item.data(first + 5).isValid());
    EXPECT_FALSE(item.data(Qt::DisplayRole).isValid());
}

TEST(VorlenListModelTest, RowsWithOneSerialNumberActOnTheFirstOnly)
{
    // Serial 7 is appended twice; update and removal below must touch only the first of those
    // rows.
    VorlenListModel model(new VorlenDeviceItem, nullptr);
    model.appendRecord(device(7, 0x02, "first"), false);
    model.appendRecord(device(8, 0x44, "other"), true);
    model.appendRecord(device(7, 0x02, "second"), false);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.roleNames().value(Qt::UserRole + 1), QByteArray("serialNumber"));

    // Update: the item's change reaches the model's dataChanged before updatedRow.
    QStringList order;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &a, const QModelIndex &b) {
        order << QStringLiteral("dataChanged %1-%2").arg(a.row()).arg(b.row());
    });
    QObject::connect(&model, &VorlenListModel::updatedRow, [&](int row) {
        order << QStringLiteral("updatedRow %1").arg(row);
    });
    // updateRecord returns the row it changed, 0 here, and -1 when no row has the serial. The
    // row's dataChanged comes before updatedRow.
    EXPECT_EQ(model.updateRecord(device(7, 0x44, "renamed"), true), 0);
    EXPECT_EQ(order, (QStringList{"dataChanged 0-0", "updatedRow 0"}));
    EXPECT_EQ(model.data(model.index(0), VorlenDeviceItem::DescriptionRole).toString(), QStringLiteral("renamed"));
    EXPECT_EQ(model.data(model.index(2), VorlenDeviceItem::DescriptionRole).toString(), QStringLiteral("second"));

    // Removal: removedRow comes after the row is gone.
    int rowsWhenSignalled = -1;
    QObject::connect(&model, &VorlenListModel::removedRow, [&](int row) {
        EXPECT_EQ(row, 0);
        rowsWhenSignalled = model.rowCount();
    });
    // The record passed has status 0 and an empty name, yet it removes row 0, so removal matches
    // on the serial number alone.
    EXPECT_TRUE(model.removeRecord(device(7, 0, "")));
    // The handler saw two rows, so the row was already gone when removedRow was emitted.
    EXPECT_EQ(rowsWhenSignalled, 2);
    // The later duplicate, "second", has moved up to row 1.
    EXPECT_EQ(model.get(1)->description(), QStringLiteral("second"));

    // Devices that are not listed change nothing.
    EXPECT_EQ(model.updateRecord(device(99, 0x44, ""), true), -1);
    EXPECT_FALSE(model.removeRecord(device(99, 0x44, "")));
    // Row 5 is out of range: removeRow fails, get returns nullptr and data returns an invalid
    // QVariant.
    EXPECT_FALSE(model.removeRow(5));
    EXPECT_EQ(model.get(5), nullptr);
    EXPECT_FALSE(model.data(model.index(5), VorlenDeviceItem::SerialNumberRole).isValid());
    EXPECT_EQ(model.rowCount(), 2);
}

TEST(VorlenListModelTest, InfoByIdReadsTheSerialNumberText)
{
    VorlenListModel model(new VorlenDeviceItem, nullptr);
    model.appendRecord(device(0, 0x02, "zero"), false);
    model.appendRecord(device(7, 0x44, "seven"), true);
    const struct {
        QString id;
        bool valid;
        std::uint32_t serial;
    } cases[] = {
        {"0000000007", true, 7},
        {"7", true, 7},
        {"0000000000", true, 0},
        {"0000000008", false, 0},
        {"abc", false, 0}, // not a number: never the device with serial number 0
        {"", false, 0},
        {"99999999999", false, 0},
    };
    for (const auto &c : cases) {
        const DeviceView info = model.infoById(c.id);
        EXPECT_EQ(info.isValid(), c.valid) << c.id.toStdString();
        if (c.valid) {
            EXPECT_EQ(info.serialNumber, c.serial);
        }
    }
}

TEST_F(DeviceManagerTest, ButtonsOfTheFileEmitTheDeviceRecord)
{
    VorlenAgentDialog dialog;
    ASSERT_NE(dialog.rootObject(), nullptr);
    // The window title is taken from the QML caption and must not be empty.
    EXPECT_EQ(dialog.windowTitle(), dialog.rootObject()->property("captionText").toString());
    EXPECT_FALSE(dialog.windowTitle().isEmpty());

    dialog.deviceConnected(device(7, 0x44, "Рабочий"), true);
    using Signal = void (VorlenAgentDialog::*)(const DeviceView &);
    const struct {
        const char *rootSignal;
        Signal signal;
    } cases[] = {
        {"accessButtonClicked", qOverload<const DeviceView &>(&VorlenAgentDialog::access)},
        {"regButtonClicked", qOverload<const DeviceView &>(&VorlenAgentDialog::registration)},
        {"cancelRegButtonClicked", qOverload<const DeviceView &>(&VorlenAgentDialog::cancelRegistration)},
        {"changePinButtonClicked", qOverload<const DeviceView &>(&VorlenAgentDialog::changePin)},
        {"unblockButtonClicked", qOverload<const DeviceView &>(&VorlenAgentDialog::unlock)},
    };
    for (const auto &c : cases) {
        std::vector<DeviceView> got;
        // The connection is dropped at the end of each pass because the lambda captures got, which
        // is destroyed when the pass ends.
        auto connection = QObject::connect(&dialog, c.signal, [&](const DeviceView &i) { got.push_back(i); });
        ASSERT_TRUE(emitRoot(dialog, c.rootSignal, QStringLiteral("0000000007")));
        // An unknown id still emits the signal, carrying an invalid record instead of being
        // dropped.
        ASSERT_TRUE(emitRoot(dialog, c.rootSignal, QStringLiteral("0000000042")));
        QObject::disconnect(connection);
        ASSERT_EQ(got.size(), 2u) << c.rootSignal;
        EXPECT_EQ(got[0].serialNumber, 7u);
        EXPECT_TRUE(got[0].isValid());
        EXPECT_FALSE(got[1].isValid()) << "unknown id gives the invalid record";
    }
}

TEST_F(DeviceManagerTest, DeviceSlotsKeepTheListAndTheFileShowsNamesAsText)
{
    VorlenAgentDialog dialog;
    ASSERT_NE(dialog.rootObject(), nullptr);
    const QByteArray markup = "<b>Ключ</b><img src=\"x\">";
    dialog.deviceConnected(device(7, 0x02, markup), false);
    // The same serial reported twice gives two rows; connecting does not deduplicate.
    dialog.deviceConnected(device(7, 0x02, markup), false); // reported twice: two rows
    dialog.deviceConnected(device(8, 0x44, "b"), true);
    EXPECT_EQ(dialog.model()->rowCount(), 3);
    dialog.deviceUpdated(device(9, 0x44, "absent"), true); // not listed: ignored
    // The update for serial 8 reaches row 2 and changes its state to blocked.
    dialog.deviceUpdated(device(8, 0xC4, "b"), true);
    EXPECT_EQ(dialog.model()->get(2)->statusDescription(), QStringLiteral("Заблокирован"));
    // The disconnect removes only the first row with serial 7, leaving its duplicate and serial 8.
    dialog.deviceDisconnected(device(7, 0, ""));
    EXPECT_EQ(dialog.model()->rowCount(), 2);

    dialog.show();
    // processEvents lets the shown QML view create its delegates before checking how the markup
    // name is rendered.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownAsPlainText(dialog.rootObject(), QString::fromUtf8(markup)));
}

TEST_F(DeviceManagerTest, FileOffersTheOperationsThatFitTheDeviceState)
{
    VorlenAgentDialog dialog;
    QObject *root = dialog.rootObject();
    ASSERT_NE(root, nullptr);
    const struct {
        int status;
        bool registered;
        QStringList operations;
    } cases[] = {
        {0x02, false, {"registration"}},                              // new device
        {0x04, false, {"registration"}},                              // registered elsewhere
        {0x24, false, {}},                                            // no further registrations
        {0x44, true, {"access", "changePin", "cancelRegistration"}},  // registered, with PIN
        {0x04, true, {"access", "cancelRegistration"}},               // registered, no PIN
        {0xC4, true, {"unlock"}},                                     // blocked
        {0x84, false, {}},                                            // blocked, unknown here
    };
    for (const auto &c : cases) {
        QVariant result;
        // The QML function takes status and registered as QVariants and returns operation names;
        // invokeMethod fails, and the ASSERT stops the test, if the function is missing or the
        // arguments do not fit.
        ASSERT_TRUE(QMetaObject::invokeMethod(root, "availableOperations", Q_RETURN_ARG(QVariant, result),
                                              Q_ARG(QVariant, c.status), Q_ARG(QVariant, c.registered)));
        EXPECT_EQ(result.toStringList(), c.operations) << c.status << " " << c.registered;
    }
}

// Only key events reach the manager, through its window as the keyboard would send them.
TEST_F(DeviceManagerTest, KeyboardAloneSelectsRunsReachesEveryButtonAndCloses)
{
    VorlenAgentDialog dialog;
    ASSERT_NE(dialog.rootObject(), nullptr);
    dialog.deviceConnected(device(7, 0x44, "Рабочий"), true);
    dialog.deviceConnected(device(8, 0x02, "Новый"), false);
    std::vector<std::pair<QString, quint32>> runs;
    QObject::connect(&dialog, qOverload<const DeviceView &>(&VorlenAgentDialog::access),
                     [&](const DeviceView &d) { runs.emplace_back(QStringLiteral("access"), d.serialNumber); });
    QObject::connect(&dialog, qOverload<const DeviceView &>(&VorlenAgentDialog::registration),
                     [&](const DeviceView &d) { runs.emplace_back(QStringLiteral("registration"), d.serialNumber); });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWindow *window = dialog.windowHandle();
    QQuickWindow *quick = dialog.declarativeView()->quickWindow();
    // Returns the focused item's text and class name joined by '|', or an empty string when
    // nothing has focus; the class name makes failure messages clearer.
    auto focusText = [&] {
        QQuickItem *item = quick->activeFocusItem();
        return item ? item->property("text").toString() + QLatin1Char('|') + QString::fromLatin1(item->metaObject()->className())
                    : QString();
    };
    // Walks up the parents, since the focused item may be a delegate inside the list view rather
    // than the view itself.
    auto focusInList = [&] {
        for (QQuickItem *item = quick->activeFocusItem(); item; item = item->parentItem())
            if (item->inherits("QQuickListView"))
                return true;
        return false;
    };
    EXPECT_TRUE(focusInList()) << "focus starts on the device list, not on " << focusText().toStdString();

    // Down moves to serial 8 (unregistered), and Return runs registration. Up returns to serial 7
    // (registered with PIN), and Enter runs access. In each case this is the first operation the
    // table above lists for that state.
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Up);
    QTest::keyClick(window, Qt::Key_Enter);
    const std::vector<std::pair<QString, quint32>> expected{{QStringLiteral("registration"), 8u}, {QStringLiteral("access"), 7u}};
    EXPECT_EQ(runs, expected);

    QStringList reached;
    // Six presses leave room for focus stops besides the four buttons; the check requires each
    // button to be reached, in any order.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        reached << focusText().section(QLatin1Char('|'), 0, 0);
    }
    for (const char *button : {"Открыть", "Сменить PIN-код", "Отменить регистрацию", "Закрыть"})
        EXPECT_TRUE(reached.contains(QString::fromUtf8(button))) << button << " not in " << reached.join(u',').toStdString();

    // Escape hides the manager; no question is asked first.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

// Without a tray the program's menu sits in the title bar, reached with Tab and run with the
// keyboard; the menu is asked for under the button.
TEST_F(DeviceManagerTest, MenuButtonInTheTitleBarIsReachedAndRunFromTheKeyboard)
{
    VorlenAgentDialog dialog;
    QObject *root = dialog.rootObject();
    ASSERT_NE(root, nullptr);
    auto *button = root->findChild<QQuickItem *>(QStringLiteral("menuButton"));
    ASSERT_NE(button, nullptr);
    // The button exists from the start but stays hidden until menuOffered is set.
    EXPECT_FALSE(button->isVisible()) << "offered only without a tray";
    root->setProperty("menuOffered", true);
    dialog.deviceConnected(device(7, 0x44, "Рабочий"), true);
    // The old-style SIGNAL macro names the QML root's menuButtonClicked(int,int), which has no C++
    // member pointer.
    QSignalSpy asked(root, SIGNAL(menuButtonClicked(int,int)));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(button->isVisible());
    // The button's rectangle is mapped into root coordinates; its bottom may exceed titleBarHeight
    // by one pixel to allow for rounding.
    const QRectF inRoot = button->mapRectToItem(qobject_cast<QQuickItem *>(root), button->boundingRect());
    EXPECT_LE(inRoot.bottom(), root->property("titleBarHeight").toInt() + 1) << "not in the title bar";

    QWindow *window = dialog.windowHandle();
    ASSERT_TRUE(tabTo(dialog, button)) << "Tab never reached the menu button";
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        QTest::keyClick(window, key);
        ASSERT_EQ(asked.count(), 1) << key;
        // takeFirst empties the spy, so each key must add exactly one emission. The arguments are
        // the button's left edge and bottom edge in root coordinates, truncated to int, so the
        // menu opens under the button.
        EXPECT_EQ(asked.takeFirst(), (QVariantList{int(inRoot.left()), int(inRoot.bottom())}));
    }
    EXPECT_TRUE(dialog.isVisible());
}

// The title bar's close button is a keyboard stop of its own: Tab reaches it and Space
// closes the dialog, as a click does.
TEST_F(DeviceManagerTest, CloseButtonInTheTitleBarIsReachedAndRunFromTheKeyboard)
{
    VorlenAgentDialog dialog;
    QObject *root = dialog.rootObject();
    ASSERT_NE(root, nullptr);
    auto *button = root->findChild<QQuickItem *>(QStringLiteral("closeButton"));
    ASSERT_NE(button, nullptr);
    dialog.deviceConnected(device(7, 0x44, "Рабочий"), true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(button->isVisible());
    // The ASSERT keeps Space from being pressed unless the close button has focus.
    ASSERT_TRUE(tabTo(dialog, button)) << "Tab never reached the close button";
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Space);
    EXPECT_FALSE(dialog.isVisible());
}
