// Pieces of the agent's end-to-end tests: a private installation (data folder, device folder,
// provisioning file), a recorder that keeps log records, dialogs and signals in one ordered
// list, and a driver that answers the agent's dialogs through their QML root objects.
#pragma once

#include "SimDevices.h"
#include "ILog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QWidget;
class SettingsControl;

namespace Vorlen::Shared::Gui2 {
class BaseDialog;
}

namespace VorlenTest {

// Everything the agent under test sees instead of the machine's folders.
class AgentEnvironment : public TestEnvironment {
public:
    AgentEnvironment();
    // The data folder, with a trailing slash (as the entry point builds it).
    QString dataFolder() const;
    QString dbPath() const { return dataFolder() + "sm.db"; }
    QString logPath() const { return dataFolder() + "workstation.log"; }
    void writeConfig(const QString &text) const;
    std::shared_ptr<SettingsControl> settings() const;
};

// Ordered record of what the agent did: "log:<LEVEL>:<text>", "dialog:<Class>:<text>",
// "signal:<name>" entries, appended from any thread.
class EventRecorder : public ILog {
public:
    void toLog(int level, const std::string &message) override;
    void add(const QString &entry);
    QStringList events() const;
    // Index of the first entry that starts with prefix and contains text, -1 if none.
    int indexOf(const QString &prefix, const QString &text = QString()) const;
    int count(const QString &prefix, const QString &text = QString()) const;
    void clear();

private:
    mutable std::mutex mutex_;
    QStringList events_;
};

// A dialog the driver saw: its class, window title and the text it showed.
struct SeenDialog {
    QString className;
    QString title;
    QString text;
    QPointer<Vorlen::Shared::Gui2::BaseDialog> dialog;
};

// Looks at the visible dialogs every few milliseconds (also inside modal loops) and hands
// each newly shown one to the answer for its class. An answer returns true when it acted
// on the dialog; a dialog without an answer is recorded and left alone (the device manager
// shown at start where no tray exists, a PIN dialog the test answers itself).
class DialogDriver : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<bool(Vorlen::Shared::Gui2::BaseDialog *dialog, QObject *root)>;

    explicit DialogDriver(EventRecorder *recorder = nullptr, QObject *parent = nullptr);

    void answer(const QString &className, Answer answer);
    void clearAnswers() { answers_.clear(); }
    std::vector<SeenDialog> seen() const { return seen_; }
    int seenCount(const QString &className) const;
    // The visible dialog of that class, null if none.
    Vorlen::Shared::Gui2::BaseDialog *visible(const QString &className) const;

    // Common answers.
    static Answer press(const char *signal);                 // emit a root signal
    static Answer enterAndPress(const char *property, const QString &value, const char *signal);

private slots:
    void poll();

private:
    EventRecorder *recorder_ = nullptr;
    QTimer timer_;
    std::map<QString, Answer> answers_;
    std::vector<SeenDialog> seen_;
    std::vector<QPointer<QWidget>> shown_;
};

// Registers the device of sim on the server database at dbPath (primary registration),
// with the PIN given ("" for a device without PIN) and the device name; returns the
// registration code. The test stands in for the user who confirmed the code; unconfirmed,
// the registration stays pending as after a crash before the confirmation.
std::string registerDevice(const QString &dbPath, const SimProcess &sim, std::uint32_t serial, const std::string &pin,
                           const std::string &name, bool confirmed = true);
// The same for the device at an interface path (a device reached over hidraw).
std::string registerDevice(const QString &dbPath, const std::string &devicePath, std::uint32_t serial, const std::string &pin,
                           const std::string &name, bool confirmed = true);

// Prepares a registration database with the server row and version 1.1.
void prepareServerDatabase(const QString &dbPath, const std::string &serverPin, const std::string &description);

// Sets the database version row.
void setDatabaseVersion(const QString &dbPath, int major, int minor);

// Inserts a device row with a dummy key.
void insertDeviceRow(const QString &dbPath, std::uint32_t serial);

} // namespace VorlenTest
