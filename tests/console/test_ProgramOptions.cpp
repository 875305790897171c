/*
 * Checks the agent's command-line parser against a table of arguments. It then runs each installed
 * program as a child process and checks that --help, --version and an unknown option get the right
 * exit status and output. The parser table covers the agent's own options, toolkit options that
 * take or refuse a value, and stray words. The process runs strip every display variable and point
 * the machine data folders at an empty temporary folder, which must still be empty afterwards, so
 * each program has to answer before it opens a display or touches data.
 */
#include "AgentCommandLine.h"
#include "VorlenBuildInfo.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Vorlen::Console;
using Action = AgentCommandLine::Action;

namespace {

TEST(AgentCommandLineTest, OwnOptionsToolkitOptionsAndBadOnes)
{
    const struct {
        std::vector<std::string> arguments;
        Action action;
    } cases[] = {
        {{}, Action::Run},
        {{"--help"}, Action::Help},
        {{"-h"}, Action::Help},
        {{"--version"}, Action::Version},
        {{"-V"}, Action::Version},
        {{"-platform", "xcb"}, Action::Run},
        {{"--platform", "offscreen", "-style=fusion", "-reverse"}, Action::Run},
        {{"-display", ":1", "--version"}, Action::Version},
        {{"-platform"}, Action::Bad},                 // the value is missing
        {{"--bogus"}, Action::Bad},
        {{"-x"}, Action::Bad},
        {{"stray"}, Action::Bad},
        {{"-"}, Action::Bad},
        {{"-reverse=1"}, Action::Bad},                // a flag takes no value
        {{"-platform", "xcb", "--help"}, Action::Help}, // the value is not taken for an option
        {{"--autostart"}, Action::Run},
    };
    for (const auto &c : cases) {
        std::string line;
        for (const auto &a : c.arguments)
            line += a + ' ';
        SCOPED_TRACE(line);
        const AgentCommandLine parsed = parseAgentCommandLine(c.arguments);
        EXPECT_EQ(parsed.action, c.action);
        // An error text goes with Bad and only with Bad, so a Help, Version or Run result must
        // carry none.
        EXPECT_EQ(parsed.error.empty(), c.action != Action::Bad);
    }
    // --autostart after a toolkit option and its value still sets the flag; without it the flag
    // stays false.
    EXPECT_TRUE(parseAgentCommandLine({"-platform", "xcb", "--autostart"}).autostart);
    EXPECT_FALSE(parseAgentCommandLine({"-platform", "xcb"}).autostart);
}

// status stays -1 when the program timed out or did not exit normally, so such a run fails every
// status check below.
struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

// Every program answers its command line before it needs anything: no display, an empty
// machine data folder that must stay empty.
class ProgramOptionsTest : public ::testing::Test {
protected:
    ProgramRun run(const QString &program, const QStringList &arguments)
    {
        // Removing DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM leaves no display to open, so a
        // program that opened one before parsing its options would fail here.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("VORLEN_COMMON_APPDATA"), common_.path());
        env.insert(QStringLiteral("VORLEN_DEVICE_DIR"), common_.filePath(QStringLiteral("devices")));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(VorlenTest::binDir() + QLatin1Char('/') + program, arguments);
        ProgramRun r;
        // A program still running after 20 seconds is killed and reported with the default result:
        // status -1, out and err empty.
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
            return r;
        }
        r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }
    QTemporaryDir common_;
};

TEST_F(ProgramOptionsTest, HelpVersionAndBadOptions)
{
    QStringList programs = {QStringLiteral("vorlen-agent"), QStringLiteral("vorlen-hashlist"),
                            QStringLiteral("vorlen-device-sim")};
    // The demo helpers are checked only when they were built and are executable in the binary
    // folder.
    for (const char *helper : {"vorlen-demo-prepare", "vorlen-demo-screenshot"})
        if (QFileInfo(VorlenTest::binDir() + QLatin1Char('/') + QLatin1String(helper)).isExecutable())
            programs << QLatin1String(helper);
    const QString version = QString::fromLatin1(Vorlen::BuildInfo::kVersionText);
    for (const QString &program : programs) {
        SCOPED_TRACE(program.toStdString());
        const ProgramRun help = run(program, {QStringLiteral("--help")});
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.contains(program)) << help.out.toStdString();
        EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

        const ProgramRun shown = run(program, {QStringLiteral("--version")});
        EXPECT_EQ(shown.status, 0);
        EXPECT_EQ(shown.out, program + QLatin1Char(' ') + version + QLatin1Char('\n'));

        const ProgramRun bad = run(program, {QStringLiteral("--no-such-option")});
        // Exit status 2 marks a bad option; the message goes to standard error and names the
        // option, and nothing goes to standard output.
        EXPECT_EQ(bad.status, 2);
        EXPECT_TRUE(bad.out.isEmpty()) << bad.out.toStdString();
        EXPECT_TRUE(bad.err.contains(QStringLiteral("no-such-option"))) << bad.err.toStdString();
    }
    EXPECT_TRUE(QDir(common_.path()).isEmpty()) << "a program touched the data folder";
}

} // namespace
