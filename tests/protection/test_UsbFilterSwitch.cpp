// The USB filter's menu entry and switch over the registry tree of the settings object.
#include "SettingsControl.h"
#include "UsbFilterSwitch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString On = QStringLiteral("Выключить USB фильтр");  // caption while the filter is on
const QString Off = QStringLiteral("Включить USB фильтр");  // caption while it is off
const QString OnMessage = QStringLiteral("USB фильтр включен.\nДоступ к устройствам USB Mass Storage запрещен.");
const QString OffMessage = QStringLiteral("USB фильтр выключен.\nДоступ к устройствам USB Mass Storage разрешен.");

// Each test gets its own registry root inside a temporary folder and is treated as an
// administrator unless the test says otherwise.
class UsbFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("VORLEN_REGISTRY_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
        qputenv("VORLEN_FORCE_ADMIN", "1");
    }
    void TearDown() override
    {
        qunsetenv("VORLEN_REGISTRY_ROOT");
        qunsetenv("VORLEN_FORCE_ADMIN");
    }

    // The key folder that stands for the filter; its presence alone counts as installed.
    QString keyFolder() const
    {
        return dir.filePath(QStringLiteral("registry/HKEY_USERS/.DEFAULT/Software/Halvadorn/Vorlen/Filter"));
    }
    void installFilter() { ASSERT_TRUE(QDir().mkpath(keyFolder())); }
    void storeValue(const QByteArray &bytes)
    {
        QFile f(keyFolder() + QStringLiteral("/filter"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray storedValue() const
    {
        QFile f(keyFolder() + QStringLiteral("/filter"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    // Reads and writes go through the settings object. The writer always reports Done, so captions
    // depend only on what is read back, and the rule check is left empty.
    UsbFilterSwitch filterSwitch()
    {
        return UsbFilterSwitch({[this] { return settings.usbFilterInstalled(); },
                                [this] { return settings.usbFilterEnabled(); },
                                [this](bool on) {
                                    settings.setUsbFilterEnabled(on);
                                    return UsbFilterWrite::Done;
                                },
                                {}});
    }

    QTemporaryDir dir;
    SettingsControl settings{dir.path()};
};

TEST_F(UsbFilterTest, NoKeyMeansNoEntryEvenForAnAdministrator)
{
    EXPECT_TRUE(filterSwitch().menuCaption().isEmpty());
    // Asking for the caption must not create the key.
    EXPECT_FALSE(QDir(keyFolder()).exists()); // building the menu creates nothing
}

TEST_F(UsbFilterTest, NonAdministratorNeverSeesTheEntry)
{
    installFilter();
    qputenv("VORLEN_FORCE_ADMIN", "0");
    // Whether the stored value is on, off or empty, a non-administrator gets no entry.
    for (const QByteArray &value : {QByteArray("\x01"), QByteArray("\x02"), QByteArray()}) {
        storeValue(value);
        EXPECT_TRUE(filterSwitch().menuCaption().isEmpty());
    }
}

TEST_F(UsbFilterTest, EntryCaptionFollowsTheStoredValue)
{
    installFilter();
    const struct {
        const char *name;
        QByteArray stored; // "<none>": no value
        QString caption;
        QByteArray after;
    } cases[] = {
        {"NoValueIsRepairedToOff", "<none>", Off, "\x02"},
        {"On", "\x01", On, "\x01"},
        {"Off", "\x02", Off, "\x02"},
        {"OtherByteReadsAsOff", "\x05", Off, "\x05"},
        {"LongerValueIsRepairedToOff", "\x01\x01", Off, "\x02"},
    };
    // The value file is removed first, so a case with no value really has none. A missing value,
    // or one longer than a byte, is rewritten as byte 2. A lone unknown byte such as 5 reads as
    // off and is left as it is.
    for (const auto &c : cases) {
        QFile::remove(keyFolder() + QStringLiteral("/filter"));
        if (c.stored != "<none>")
            storeValue(c.stored);
        EXPECT_EQ(filterSwitch().menuCaption(), c.caption) << c.name;
        EXPECT_EQ(storedValue(), c.after) << c.name;
    }
}

TEST_F(UsbFilterTest, ClicksSwitchAndReportTheStateReadBack)
{
    installFilter();
    // Byte 5 reads as off, so the first click stores 1 and the second stores 2; each outcome is
    // taken from the state read back.
    storeValue("\x05");
    const UsbFilterSwitch sw = filterSwitch();
    const UsbFilterSwitch::Outcome first = sw.click();
    EXPECT_EQ(storedValue(), QByteArray("\x01"));
    EXPECT_EQ(first.caption, On);
    EXPECT_EQ(first.message, OnMessage);

    const UsbFilterSwitch::Outcome second = sw.click();
    EXPECT_EQ(storedValue(), QByteArray("\x02"));
    EXPECT_EQ(second.caption, Off);
    EXPECT_EQ(second.message, OffMessage);
}

TEST(UsbFilterSwitchTest, FailedWriteLeavesCaptionAndMessageOnTheUnchangedState)
{
    bool on = false;
    // The writer claims success but the state stays false, so the outcome must still show the off
    // caption and message.
    const UsbFilterSwitch sw({[] { return true; }, [&] { return on; }, [](bool) { return UsbFilterWrite::Done; /* write had no effect */ }, {}});
    const UsbFilterSwitch::Outcome outcome = sw.click();
    EXPECT_EQ(outcome.caption, Off);
    EXPECT_EQ(outcome.message, OffMessage);
}

} // namespace
