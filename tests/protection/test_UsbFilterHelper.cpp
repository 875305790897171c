// The USB filter's helper on a mocked sysfs tree (umockdev): which "authorized" attributes
// it writes, the value it stores, and the agent's switch running it through a fake pkexec.
// glib before Qt: Qt's keyword macros clash with glib's headers.
#include <umockdev.h>

#include "MockHidrawBed.h"
#include "UsbFilterSwitch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using VorlenTest::MockHidrawBed;

// One mocked USB interface: its sysfs name, its parent device, and its bInterfaceClass as two hex
// digits.
struct Interface {
    const char *name;
    const char *parent;
    const char *interfaceClass;
};
// Two storage interfaces (one beside a HID interface on the same device), a hub interface.
const Interface kInterfaces[] = {
    {"1-1:1.0", "1-1", "08"}, {"1-1:1.1", "1-1", "03"}, {"1-2:1.0", "1-2", "08"}, {"1-3:1.0", "1-3", "09"}};

// Full sysfs path of an interface in the mocked tree, for example /sys/devices/usb1/1-1/1-1:1.0.
QString sysPath(const Interface &i)
{
    return QStringLiteral("/sys/devices/usb1/%1/%2").arg(QLatin1String(i.parent), QLatin1String(i.name));
}

class UsbFilterHelperTest : public ::testing::Test {
protected:
    // Skips unless the test runs under the umockdev wrapper. The registry is redirected into the
    // temporary folder. The three devices are added before their interfaces, so each interface has
    // a parent.
    void SetUp() override
    {
        if (!MockHidrawBed::isWrapped())
            GTEST_SKIP() << MockHidrawBed::notWrappedMessage();
        ASSERT_TRUE(dir.isValid());
        qputenv("VORLEN_REGISTRY_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
        bed = umockdev_testbed_new();
        for (const char *device : {"1-1", "1-2", "1-3"})
            addDevice(QStringLiteral("/sys/devices/usb1/%1").arg(QLatin1String(device)), "usb_device", nullptr);
        for (const Interface &i : kInterfaces)
            addDevice(sysPath(i), "usb_interface", i.interfaceClass);
    }
    void TearDown() override
    {
        // bed stays null when SetUp skipped, so it is released only if it was created.
        if (bed)
            g_object_unref(bed);
        qunsetenv("VORLEN_REGISTRY_ROOT");
    }
    void addDevice(const QString &path, const char *type, const char *interfaceClass)
    {
        // The P: line takes the path without its leading /sys. Every device starts with
        // authorized=1, so any 0 read later was written by the helper.
        QString text = QStringLiteral("P: %1\nE: SUBSYSTEM=usb\nE: DEVTYPE=%2\nA: authorized=1\n")
                           .arg(path.mid(4), QLatin1String(type));
        if (interfaceClass)
            text += QStringLiteral("A: bInterfaceClass=%1\n").arg(QLatin1String(interfaceClass));
        GError *error = nullptr;
        ASSERT_TRUE(umockdev_testbed_add_from_string(bed, text.toUtf8().constData(), &error));
    }
    static QByteArray authorized(const Interface &i)
    {
        QFile f(sysPath(i) + QStringLiteral("/authorized"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("<none>");
    }
    QByteArray value() const
    {
        QFile f(dir.filePath(QStringLiteral("registry/HKEY_USERS/.DEFAULT/Software/Halvadorn/Vorlen/Filter/filter")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    static int helper(const QStringList &args)
    {
        // Runs the built helper with stderr passed through. A crashed helper gives -1, so a crash
        // is never taken for an exit code.
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(VORLEN_USB_FILTER_HELPER_BUILT), args);
        p.waitForFinished(10000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // A fake pkexec first on PATH: checks that it is asked for the installed helper, then
    // runs its script.
    void fakePkexec(const QByteArray &body)
    {
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile f(bin + QStringLiteral("/pkexec"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The script exits 99 unless its first argument is the installed helper's path. Otherwise
        // it drops that argument and runs the given body with the rest.
        f.write("#!/bin/sh\n[ \"$1\" = '" VORLEN_USB_FILTER_HELPER "' ] || exit 99\nshift\n" + body + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Prepending bin makes this pkexec the one found on PATH.
        qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    }
    UsbFilterSwitch agentSwitch(bool ruleInstalled)
    {
        // Installed is always true, and the state counts as on only when the stored value is the
        // single byte 1. Writes go through pkexec to the helper with a 10000 ms limit.
        return UsbFilterSwitch({[] { return true; },
                                [this] { return value() == QByteArray("\x01"); },
                                [](bool on) { return UsbFilterHelperRun::run(on, 10000); },
                                [ruleInstalled] { return ruleInstalled; }});
    }

    QTemporaryDir dir;
    UMockdevTestbed *bed = nullptr;
};

TEST_F(UsbFilterHelperTest, OnAndOffWriteExactlyTheMassStorageInterfaces)
{
    // On stores byte 1 and sets authorized to 0 only on class 08 interfaces: 1-1:1.0 is blocked
    // while the HID interface on the same device stays at 1. Off stores byte 2 and authorizes
    // every interface again.
    ASSERT_EQ(helper({QStringLiteral("on")}), 0);
    EXPECT_EQ(value(), QByteArray("\x01"));
    for (const Interface &i : kInterfaces)
        EXPECT_EQ(authorized(i), QByteArray(std::string(i.interfaceClass) == "08" ? "0" : "1")) << i.name;

    ASSERT_EQ(helper({QStringLiteral("off")}), 0);
    EXPECT_EQ(value(), QByteArray("\x02"));
    for (const Interface &i : kInterfaces)
        EXPECT_EQ(authorized(i), QByteArray("1")) << i.name;
}

TEST_F(UsbFilterHelperTest, BadArgumentsChangeNothing)
{
    // The cases are: no arguments, wrong case, an extra argument, apply-new without a path, a path
    // that climbs out with "..", a device rather than an interface, a path without its leading
    // slash, and an option-style word.
    const QStringList cases[] = {
        {},
        {QStringLiteral("ON")},
        {QStringLiteral("on"), QStringLiteral("off")},
        {QStringLiteral("apply-new")},
        {QStringLiteral("apply-new"), QStringLiteral("/devices/usb1/1-1/1-1:1.0/../../1-2/1-2:1.0")},
        {QStringLiteral("apply-new"), QStringLiteral("/devices/usb1/1-1")},
        {QStringLiteral("apply-new"), QStringLiteral("devices/usb1/1-1/1-1:1.0")},
        {QStringLiteral("--on")},
    };
    for (const QStringList &args : cases) {
        // Each case must exit with 2, store no value and leave every authorized at 1.
        EXPECT_EQ(helper(args), 2) << args.join(' ').toStdString();
        EXPECT_EQ(value(), QByteArray("<none>"));
        for (const Interface &i : kInterfaces)
            EXPECT_EQ(authorized(i), QByteArray("1")) << i.name;
    }
}

TEST_F(UsbFilterHelperTest, NewInterfaceFollowsTheValue)
{
    // The rule hands every new mass-storage interface to the helper's apply-new.
    QFile rule(QStringLiteral(VORLEN_USB_FILTER_RULE_BUILT));
    ASSERT_TRUE(rule.open(QIODevice::ReadOnly));
    const QByteArray text = rule.readAll();
    // The rule must match added USB interfaces of class 08 and run the installed helper's
    // apply-new with the device path %p.
    for (const char *key : {"ACTION==\"add\"", "SUBSYSTEM==\"usb\"", "ENV{DEVTYPE}==\"usb_interface\"",
                            "ATTR{bInterfaceClass}==\"08\"", "RUN+=\"" VORLEN_USB_FILTER_HELPER " apply-new %p\""})
        EXPECT_TRUE(text.contains(key)) << key;

    const struct {
        const char *value; // stored before the interface arrives
        const char *after; // its authorized afterwards, for storage and for other classes
        const char *otherAfter;
    } cases[] = {{"on", "0", "1"}, {"off", "1", "1"}};
    for (const auto &c : cases) {
        ASSERT_EQ(helper({QString::fromLatin1(c.value)}), 0);
        // Every authorized is reset to 1 first, so whatever is read afterwards comes from
        // apply-new alone.
        for (const Interface &i : kInterfaces) {
            QFile f(sysPath(i) + QStringLiteral("/authorized"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("1");
        }
        for (const Interface &i : kInterfaces) {
            // mid(4) drops /sys to give the form that %p passes, for example
            // /devices/usb1/1-2/1-2:1.0. With on stored, only class 08 goes to 0; with off stored,
            // all stay at 1.
            EXPECT_EQ(helper({QStringLiteral("apply-new"), sysPath(i).mid(4)}), 0);
            EXPECT_EQ(authorized(i), QByteArray(std::string(i.interfaceClass) == "08" ? c.after : c.otherAfter))
                << c.value << ' ' << i.name;
        }
    }
}

TEST_F(UsbFilterHelperTest, AgentSwitchReportsTheValueReadBack)
{
    // A pkexec exit of 126 counts as refused: nothing is stored, and the caption and message
    // describe the unchanged off state after the refusal line.
    fakePkexec("exit 126");
    UsbFilterSwitch::Outcome out = agentSwitch(true).click();
    EXPECT_EQ(value(), QByteArray("<none>"));
    EXPECT_EQ(out.caption, QStringLiteral("Включить USB фильтр"));
    EXPECT_EQ(out.message, QStringLiteral("Права администратора не подтверждены, USB фильтр не переключен.\n"
                                          "USB фильтр выключен.\nДоступ к устройствам USB Mass Storage разрешен."));

    // From here pkexec runs the built helper with the remaining arguments, so the click really
    // switches the filter on.
    fakePkexec("exec '" VORLEN_USB_FILTER_HELPER_BUILT "' \"$@\"");
    out = agentSwitch(true).click();
    EXPECT_EQ(value(), QByteArray("\x01"));
    EXPECT_EQ(authorized(kInterfaces[0]), QByteArray("0"));
    EXPECT_EQ(out.caption, QStringLiteral("Выключить USB фильтр"));
    EXPECT_EQ(out.message, QStringLiteral("USB фильтр включен.\nДоступ к устройствам USB Mass Storage запрещен."));

    // Without the rule the value alone is not reported as a protection in force.
    out = agentSwitch(false).click();
    out = agentSwitch(false).click();
    EXPECT_EQ(value(), QByteArray("\x01"));
    EXPECT_EQ(out.message, QStringLiteral("USB фильтр включен, но правило udev для него не установлено.\n"
                                          "Доступ к новым устройствам USB Mass Storage не запрещен."));

    // An exit of 127 is also taken as a refusal and leaves the stored value on.
    fakePkexec("exit 127");
    out = agentSwitch(true).click();
    EXPECT_EQ(value(), QByteArray("\x01"));
    EXPECT_TRUE(out.message.startsWith(QStringLiteral("Права администратора не подтверждены")));
}

} // namespace
