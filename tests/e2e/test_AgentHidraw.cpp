// The vorlen-agent program with a device on hidraw: the device is registered over hidraw,
// plugged in while the agent runs (mocked udev event and node), its PIN dialog is answered
// on a virtual display, and access is granted over the node; pulling it out is noticed.
// The device is an emulated one served through the hidraw bridge.
#include "AgentTestKit.h"
#include "HidrawNode.h"
#include "HidrawTest.h"
#include "SimHidrawBridge.h"

#include "DeviceRequests.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

using namespace VorlenTest;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kSerial = 4711;
const QString kName = QStringLiteral("Флешка");
const std::string kPin = "1234";
constexpr auto kLimit = 60s;

// The environment of helper programs that must not see the mocked devices.
QProcessEnvironment unwrappedEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("LD_PRELOAD");
    environment.remove("UMOCKDEV_DIR");
    return environment;
}

class AgentHidrawTest : public HidrawTest {
protected:
    void SetUp() override
    {
        HidrawTest::SetUp();
        if (IsSkipped())
            return;
        for (const char *program : {"Xvfb", "xdotool"})
            if (QStandardPaths::findExecutable(program).isEmpty())
                GTEST_SKIP() << program << " is not installed (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(simFolder_.isValid());
        ASSERT_TRUE(runtime_.isValid());
        QDir().mkpath(dataFolder());
        QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(startDisplay());
    }

    void TearDown() override
    {
        if (agent_.state() != QProcess::NotRunning) {
            agent_.kill();
            agent_.waitForFinished(10000);
        }
        // Ended with SIGTERM, Xvfb removes its lock file and socket.
        if (display_.state() != QProcess::NotRunning) {
            display_.terminate();
            if (!display_.waitForFinished(10000)) {
                display_.kill();
                display_.waitForFinished(5000);
            }
        }
        bridge_.reset();
        HidrawTest::TearDown();
    }

    // A private X display; its number is what Xvfb writes to -displayfd.
    bool startDisplay()
    {
        display_.setProcessEnvironment(unwrappedEnvironment());
        display_.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
        if (!display_.waitForStarted(10000))
            return false;
        QByteArray number;
        if (!waitFor([&] { number += display_.readAllStandardOutput(); return number.contains('\n'); }, 20s))
            return false;
        displayName_ = ":" + QString::fromLatin1(number.trimmed());
        return true;
    }

    void startAgent()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(); // keeps the mock
        environment.insert("VORLEN_COMMON_APPDATA", env.folder() + "/common");
        environment.insert("XDG_RUNTIME_DIR", runtime_.path());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("QT_QUICK_BACKEND", "software");
        environment.insert("DISPLAY", displayName_);
        // The developer trace tells when the PIN dialog opens.
        environment.insert("QT_LOGGING_RULES", "vorlen.*.debug=true");
        agent_.setProcessEnvironment(environment);
        agent_.setProcessChannelMode(QProcess::MergedChannels);
        agent_.start(binDir() + "/vorlen-agent", QStringList());
        ASSERT_TRUE(agent_.waitForStarted(10000));
    }

    // Serves node `number` with the emulated device (a new bridge connection each time,
    // as a device plugged in again gets a new node).
    std::string serve(int number, bool plugIn)
    {
        bridge_.reset();
        node_ = std::make_unique<HidrawNode>();
        bridge_ = std::make_unique<SimHidrawBridge>(*node_);
        EXPECT_TRUE(bridge_->connect(sim_->socketFile()));
        mocked_.number = number;
        mocked_.properties = vorlenProperties(1);
        if (plugIn) {
            EXPECT_FALSE(bed->plug(mocked_, *node_).empty());
        } else {
            EXPECT_FALSE(bed->add(mocked_).empty());
            EXPECT_TRUE(bed->attach(mocked_, *node_));
        }
        return hidrawPath(mocked_, kVorlenDeviceType1);
    }

    // Runs xdotool with the arguments; its output, or a null array when it failed.
    QByteArray xdotool(const QStringList &arguments)
    {
        QProcessEnvironment environment = unwrappedEnvironment();
        environment.insert("DISPLAY", displayName_);
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start("xdotool", arguments);
        if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            tool.kill();
            ADD_FAILURE() << "xdotool " << arguments.join(' ').toStdString() << ": " << tool.readAllStandardError().toStdString();
            return {};
        }
        return tool.readAllStandardOutput();
    }

    bool outputContains(const QByteArray &text)
    {
        output_ += agent_.readAll();
        return output_.contains(text);
    }
    // The data folder the program makes under VORLEN_COMMON_APPDATA.
    QString dataFolder() const { return env.folder() + "/common/Vorlen/Personal/"; }
    QString log() const { return QString::fromStdString(readWholeFile(dataFolder() + "workstation.log")); }

    AgentEnvironment env;
    QTemporaryDir simFolder_;
    QTemporaryDir runtime_;
    std::unique_ptr<SimProcess> sim_;
    MockHidrawDevice mocked_;
    std::unique_ptr<HidrawNode> node_;
    std::unique_ptr<SimHidrawBridge> bridge_;
    QProcess display_;
    QString displayName_;
    QProcess agent_;
    QByteArray output_;
};

} // namespace

TEST_F(AgentHidrawTest, PluggedInDeviceAsksForItsPinAndGetsAccessOverHidraw)
{
    // The device, registered on this computer over hidraw, then pulled out again.
    sim_ = std::make_unique<SimProcess>(simFolder_.path().toStdString(), kSerial,
                                        QStringList{"--name", kName, "--pin", QString::fromStdString(kPin)});
    ASSERT_TRUE(sim_->start()) << sim_->errorOutput().toStdString();
    prepareServerDatabase(dataFolder() + "sm.db", "314159", "computer");
    const std::string firstPath = serve(990, false);
    sendDateTime(firstPath);
    registerDevice(dataFolder() + "sm.db", firstPath, kSerial, kPin, kName.toStdString());
    bed->remove(mocked_);

    startAgent();
    // Its last start record: from then on it listens for devices.
    ASSERT_TRUE(waitFor([&] { return log().contains("Область уведомлений недоступна"); }, kLimit))
        << output_.toStdString() << log().toStdString();

    serve(991, true);
    ASSERT_TRUE(waitFor([&] { return outputContains("MainWindow::showEnterPinDialog"); }, kLimit))
        << output_.toStdString() << log().toStdString();
    EXPECT_TRUE(outputContains("MainWindow::deviceConnected"));

    // The PIN dialog: typed on the display, Enter is OK.
    const QByteArray window = xdotool({"search", "--sync", "--onlyvisible", "--name", "Доступ к Ворлену"}).split('\n').value(0);
    ASSERT_FALSE(window.isEmpty());
    xdotool({"windowfocus", "--sync", QString::fromLatin1(window)});
    xdotool({"type", "--delay", "50", QString::fromStdString(kPin)});
    xdotool({"key", "Return"});

    const QString granted = QStringLiteral("Доступ к Ворлену [Имя: %1, Серийный номер: 0000004711] получен").arg(kName);
    ASSERT_TRUE(waitFor([&] { return log().contains(granted); }, kLimit)) << output_.toStdString() << log().toStdString();
    EXPECT_FALSE(log().contains("[ERROR]")) << log().toStdString();
    EXPECT_FALSE(log().contains(QString::fromStdString(kPin) + " ")) << "the PIN reached the log";

    // Pulled out: the agent lets go of it.
    bed->remove(mocked_);
    EXPECT_TRUE(waitFor([&] { return outputContains("MainWindow::deviceDisconnected"); }, kLimit)) << output_.toStdString();

    ::kill(static_cast<pid_t>(agent_.processId()), SIGTERM);
    EXPECT_TRUE(agent_.waitForFinished(30000));
}
