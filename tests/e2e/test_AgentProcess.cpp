// The vorlen-agent program as a user's session runs it: one instance per session, the end of
// the session, and a start that cannot find its dialog files.
#include "AgentTestKit.h"
#include "SingleInstanceLock.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace VorlenTest;
using namespace std::chrono_literals;

namespace {

const QString kHyphens = QString(50, QLatin1Char('-'));

class AgentProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(dataFolder());
    }

    void TearDown() override
    {
        for (auto &process : processes_) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }

    QString dataFolder() const { return env.folder() + "/common/Vorlen/Personal/"; }
    QString logPath() const { return dataFolder() + "workstation.log"; }
    QString log() const { return QString::fromStdString(readWholeFile(logPath())); }

    QProcess *startAgent()
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VORLEN_COMMON_APPDATA", env.folder() + "/common");
        environment.insert("XDG_RUNTIME_DIR", runtime_.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QT_QUICK_BACKEND", "software");
        // The developer trace tells the tests how far the start has come.
        environment.insert("QT_LOGGING_RULES", "vorlen.*.debug=true");
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(binDir() + "/vorlen-agent", QStringList());
        EXPECT_TRUE(process->waitForStarted(10000));
        processes_.push_back(std::move(process));
        return processes_.back().get();
    }

    static bool outputContains(QProcess *process, QByteArray &seen, const QByteArray &text)
    {
        seen += process->readAll();
        return seen.contains(text);
    }

    // Sends the signal and waits for the end; the exit code (255 for -1), or -1000 when the
    // program did not end normally.
    static int endWith(QProcess *process, int signalNumber)
    {
        ::kill(static_cast<pid_t>(process->processId()), signalNumber);
        if (!process->waitForFinished(30000) || process->exitStatus() != QProcess::NormalExit)
            return -1000;
        return process->exitCode();
    }

    AgentEnvironment env;
    QTemporaryDir runtime_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

class SessionEndTest : public AgentProcessTest, public ::testing::WithParamInterface<int> {};

TEST_P(SessionEndTest, EndsWithExitCodeZeroTheEndRecordAndTheHyphenLine)
{
    prepareServerDatabase(dataFolder() + "sm.db", "314159", "computer");
    QProcess *agent = startAgent();
    ASSERT_TRUE(waitFor([&] { return log().contains("Revuvidov Avuzu запущен"); }, 60s));
    QByteArray output;
    // The device manager is shown where no tray exists: the agent is in its event loop.
    ASSERT_TRUE(waitFor([&] { return outputContains(agent, output, "VorlenAgentDialog::showEvent") ||
                                     log().contains("Область уведомлений недоступна"); }, 60s));

    EXPECT_EQ(endWith(agent, GetParam()), 0) << output.toStdString();
    const QStringList lines = log().split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith("[INFO] - Работа Ворленного Агента завершена ")) << lines[lines.size() - 2].toStdString();
    EXPECT_TRUE(lines.last().endsWith("[INFO] - " + kHyphens + " ")) << lines.last().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEndTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto &info) { return std::to_string(info.param); });

// A second start brings the running agent's device manager forward and ends at once.
TEST_F(AgentProcessTest, SecondStartShowsTheRunningAgentsManagerWithoutTouchingTheLog)
{
    prepareServerDatabase(dataFolder() + "sm.db", "314159", "computer");
    QProcess *first = startAgent();
    // The last record of its start (no tray here): from then on the first instance is idle.
    ASSERT_TRUE(waitFor([&] { return log().contains("Область уведомлений недоступна"); }, 60s));
    const QString before = log();

    QProcess *second = startAgent();
    ASSERT_TRUE(second->waitForFinished(30000));
    const QByteArray secondOutput = second->readAll();
    EXPECT_EQ(second->exitCode(), 255) << secondOutput.toStdString();
    EXPECT_FALSE(secondOutput.contains("BaseDialog::BaseDialog")) << "no refusal box when the agent answered";
    QByteArray output;
    EXPECT_TRUE(waitFor([&] { return outputContains(first, output, "MainWindow::raiseDeviceManager"); }, 10s));
    EXPECT_EQ(log(), before);

    EXPECT_EQ(endWith(first, SIGTERM), 0);
}

// An instance that holds the lock but cannot be reached (it is still starting, or hangs):
// the second start is refused with the box, as before.
TEST_F(AgentProcessTest, SecondStartThatCannotReachTheRunningAgentShowsTheRefusal)
{
    Vorlen::Platform::SingleInstanceLock held((runtime_.path() + "/0589b50f-0b85-4a77-afa6-fe6e6cde0001.lock").toStdString());
    ASSERT_EQ(held.tryAcquire(), Vorlen::Platform::SingleInstanceLock::Result::Acquired);
    QProcess *second = startAgent();
    QByteArray output;
    // The refusal box is the only dialog the second instance builds.
    ASSERT_TRUE(waitFor([&] { return outputContains(second, output, "BaseDialog::BaseDialog"); }, 60s))
        << output.toStdString();
    EXPECT_EQ(endWith(second, SIGTERM), 255) << output.toStdString();
    EXPECT_FALSE(QFile::exists(logPath()));
}

TEST_F(AgentProcessTest, MissingDialogFileEndsTheStartWithAnErrorRecord)
{
    QFile config(dataFolder() + "config.ini");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(("[MAIN]\nqml_subfolder=" + env.folder() + "/no-qml\n").toUtf8());
    config.close();

    QProcess *agent = startAgent();
    ASSERT_TRUE(waitFor([&] { return log().contains("[ERROR] - Не найден файл ["); }, 60s));
    EXPECT_TRUE(log().contains(env.folder() + "/no-qml/AboutDialog.qml] с описанием окна"));
    // The Qt box waits for the user; the end of the session closes it.
    EXPECT_EQ(endWith(agent, SIGTERM), 255);
    EXPECT_FALSE(log().contains(kHyphens));
}

TEST_F(AgentProcessTest, SessionEndDuringTheFirstRegistrationRefusesTheStart)
{
    QProcess *agent = startAgent();
    QByteArray output;
    ASSERT_TRUE(waitFor([&] { return outputContains(agent, output, "HostName:"); }, 60s)) << output.toStdString();
    EXPECT_EQ(endWith(agent, SIGTERM), 255);
    EXPECT_TRUE(log().contains("[WARN] - База Ворленов не имеет версии"));
    EXPECT_FALSE(log().contains("Сервер Аутентификации"));
    EXPECT_FALSE(log().contains(kHyphens));
}

} // namespace
