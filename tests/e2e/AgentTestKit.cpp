/*
 * Support for end-to-end agent tests. AgentEnvironment provides a data folder with a config file
 * and settings. EventRecorder gathers entries from log calls and from DialogDriver under a mutex,
 * as strings such as "log:WARN:text" or "dialog:Class:text", so tests can find them by prefix and
 * substring. DialogDriver scans top-level BaseDialog windows every 20 ms, records each newly shown
 * one and runs the answer registered for its class in a later event. Free helpers register a
 * device against a server database file through a device channel, and set up or edit such database
 * files.
 */
#include "AgentTestKit.h"

#include "AuthServerManager.h"
#include "BaseDialog.h"
#include "OperationRun.h"
#include "SMDBManager.h"
#include "SettingsControl.h"
#include "VorlenDeviceChannel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstring>

using namespace Vorlen::Core::AuthenticationServer;
using Vorlen::Shared::Gui2::BaseDialog;

namespace VorlenTest {

namespace {

// Maps the known numeric levels to names. Any other value is printed as its number, so 25000 gives
// "25000".
QString levelName(int level)
{
    switch (level) {
    case 0: return QStringLiteral("TRACE");
    case 10000: return QStringLiteral("DEBUG");
    case 20000: return QStringLiteral("INFO");
    case 30000: return QStringLiteral("WARN");
    case 40000: return QStringLiteral("ERROR");
    case 50000: return QStringLiteral("FATAL");
    default: return QString::number(level);
    }
}

// Keeps the part after the last "::", so "A::B::Dialog" gives "Dialog", and a name without "::" is
// kept whole.
QString shortClassName(const QObject *object)
{
    const QString name = QString::fromLatin1(object->metaObject()->className());
    const int cut = name.lastIndexOf(QStringLiteral("::"));
    return cut < 0 ? name : name.mid(cut + 2);
}

// Returns the first of the three properties that the dialog's root object defines. It returns
// empty text when there is no root or none of them is set.
QString shownText(BaseDialog *dialog)
{
    QObject *root = dialog->rootObject();
    if (!root)
        return {};
    for (const char *property : {"messageText", "enteredText", "nameVorlen"}) {
        const QVariant value = root->property(property);
        if (value.isValid())
            return value.toString();
    }
    return {};
}

} // namespace

// mkpath also creates missing parent folders; dataFolder ends in '/', so file names are appended
// directly.
AgentEnvironment::AgentEnvironment()
{
    QDir().mkpath(dataFolder());
}

QString AgentEnvironment::dataFolder() const
{
    return folder() + QStringLiteral("/data/");
}

void AgentEnvironment::writeConfig(const QString &text) const
{
    // Truncate replaces any earlier config rather than appending to it.
    QFile file(dataFolder() + "config.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

std::shared_ptr<SettingsControl> AgentEnvironment::settings() const
{
    // Each call makes a new SettingsControl over the same data folder.
    return std::make_shared<SettingsControl>(dataFolder());
}

void EventRecorder::toLog(int level, const std::string &message)
{
    add(QStringLiteral("log:%1:%2").arg(levelName(level), QString::fromStdString(message)));
}

void EventRecorder::add(const QString &entry)
{
    // All access to events_ takes the mutex, so entries may come from any thread.
    std::lock_guard lock(mutex_);
    events_ << entry;
}

QStringList EventRecorder::events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

// Returns the first entry that starts with prefix and contains text, or -1 if there is none. Empty
// text matches any entry with the prefix.
int EventRecorder::indexOf(const QString &prefix, const QString &text) const
{
    std::lock_guard lock(mutex_);
    for (int i = 0; i < events_.size(); ++i)
        if (events_[i].startsWith(prefix) && events_[i].contains(text))
            return i;
    return -1;
}

int EventRecorder::count(const QString &prefix, const QString &text) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const QString &event : events_)
        n += event.startsWith(prefix) && event.contains(text);
    return n;
}

void EventRecorder::clear()
{
    std::lock_guard lock(mutex_);
    events_.clear();
}

DialogDriver::DialogDriver(EventRecorder *recorder, QObject *parent)
    : QObject(parent)
    , recorder_(recorder)
{
    // poll runs every 20 ms on the driver's thread from construction on.
    connect(&timer_, &QTimer::timeout, this, &DialogDriver::poll);
    timer_.start(20);
}

void DialogDriver::answer(const QString &className, Answer answer)
{
    // A later answer for the same class replaces the earlier one.
    answers_[className] = std::move(answer);
}

int DialogDriver::seenCount(const QString &className) const
{
    int n = 0;
    for (const SeenDialog &dialog : seen_)
        n += dialog.className == className;
    return n;
}

// Returns the first visible top-level BaseDialog whose short class name matches, or null if there
// is none.
BaseDialog *DialogDriver::visible(const QString &className) const
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<BaseDialog *>(widget);
        if (dialog && dialog->isVisible() && shortClassName(dialog) == className)
            return dialog;
    }
    return nullptr;
}

void DialogDriver::poll()
{
    // Dialogs hidden since the last look count as new when they come back.
    std::erase_if(shown_, [](const QPointer<QWidget> &w) { return !w || !w->isVisible(); });
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<BaseDialog *>(widget);
        if (!dialog || !dialog->isVisible())
            continue;
        // shown_ holds dialogs still visible since they were first recorded, so each showing is
        // recorded and answered only once. seen_ keeps every showing.
        if (std::find(shown_.begin(), shown_.end(), QPointer<QWidget>(dialog)) != shown_.end())
            continue;
        shown_.push_back(dialog);
        const QString className = shortClassName(dialog);
        seen_.push_back({className, dialog->windowTitle(), shownText(dialog), dialog});
        if (recorder_)
            recorder_->add(QStringLiteral("dialog:%1:%2").arg(className, shownText(dialog)));
        const auto it = answers_.find(className);
        if (it == answers_.end())
            continue;
        // Answer from a fresh call: the answer may run a modal loop, and this timer does not
        // fire again while its own slot runs.
        Answer answer = it->second;
        QPointer<BaseDialog> target(dialog);
        // The dialog may close or be destroyed before this runs, so the guarded pointer and its
        // visibility are checked again.
        QTimer::singleShot(0, this, [target, answer] {
            if (target && target->isVisible())
                answer(target, target->rootObject());
        });
    }
}

DialogDriver::Answer DialogDriver::press(const char *signal)
{
    // The answer captures only the pointer, so the name must outlive it, as a string literal does.
    // It returns false when there is no root object.
    return [signal](BaseDialog *, QObject *root) {
        return root && QMetaObject::invokeMethod(root, signal);
    };
}

DialogDriver::Answer DialogDriver::enterAndPress(const char *property, const QString &value, const char *signal)
{
    // Sets the property on the root object first, then invokes the named method.
    return [property, value, signal](BaseDialog *, QObject *root) {
        if (!root)
            return false;
        root->setProperty(property, value);
        return QMetaObject::invokeMethod(root, signal);
    };
}

std::string registerDevice(const QString &dbPath, const SimProcess &sim, std::uint32_t serial, const std::string &pin,
                           const std::string &name, bool confirmed)
{
    return registerDevice(dbPath, sim.path(), serial, pin, name, confirmed);
}

// Takes the server PIN from the stored server record; an empty device PIN gives an all-zero PIN
// block. The local record is zeroed once its PIN is copied. Registration runs on a channel opened
// to the device path. An unconfirmed registration must leave a pending operation, and a confirmed
// one must not. Returns the registration code as text.
std::string registerDevice(const QString &dbPath, const std::string &devicePath, std::uint32_t serial, const std::string &pin,
                           const std::string &name, bool confirmed)
{
    AuthServerManager manager(dbPath.toStdString());
    AuthServerRecord server{};
    manager.readAuthServer(server);
    RegistrationParams params;
    params.deviceId = serial;
    if (pin.empty())
        params.devicePin.fill(0);
    else
        params.devicePin = pinBlock(pin);
    std::memcpy(params.serverPin.data(), server.pin, 16);
    params.description = nameBlock(name);
    params.time = RegistrationTime::now();
    std::memset(&server, 0, sizeof server);
    const auto outcome = runOnDevice<RegistrationOutput>(VorlenDeviceChannel::opener(), devicePath, [&](DeviceChannel &c) {
        return manager.primaryRegistration(c, params);
    });
    EXPECT_TRUE(outcome.ok()) << "registration failed with code " << static_cast<int>(outcome.failure.code);
    EXPECT_TRUE(manager.isDeviceRegistered(serial));
    if (confirmed)
        manager.confirmPending(serial);
    EXPECT_EQ(manager.pendingOperation(serial).has_value(), !confirmed);
    return blockText(outcome.output.registrationCode);
}

void prepareServerDatabase(const QString &dbPath, const std::string &serverPin, const std::string &description)
{
    // Creates the database with the given server PIN and description, then sets version 1.1.
    ServerDatabase database(dbPath, 0x3C3C0001, serverPin, description);
    setDatabaseVersion(dbPath, 1, 1);
}

void setDatabaseVersion(const QString &dbPath, int major, int minor)
{
    SMDBManager db;
    db.open(dbPath);
    DbVersion version;
    version.major = static_cast<std::uint8_t>(major);
    version.minor = static_cast<std::uint8_t>(minor);
    db.setVersion(version);
}

void insertDeviceRow(const QString &dbPath, std::uint32_t serial)
{
    SMDBManager db;
    db.open(dbPath);
    // Adds a device row straight to the database with a zeroed key and description, without
    // running registration on a device.
    std::array<std::uint8_t, 32> key{};
    std::array<std::uint8_t, 64> description{};
    db.registerDevice(serial, key, RegistrationTime::now(), description);
}

} // namespace VorlenTest
