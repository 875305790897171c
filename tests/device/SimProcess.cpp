/*
 * Runs the simulator program as a child process. start() launches it with the folder, serial and
 * type plus any extra arguments, then waits until the socket file it creates appears. stop()
 * signals it, reaps it and keeps its stderr, and the destructor kills a process that is still
 * running. runSim runs the program once to its end.
 */
#include "SimProcess.h"
#include "TestSupport.h"

#include <cstdio>

#include <signal.h>
#include <sys/stat.h>

namespace VorlenTest {

namespace {

QString simProgram()
{
    return binDir() + "/vorlen-device-sim";
}

} // namespace

SimProcess::SimProcess(std::string directory, std::uint32_t serial, QStringList arguments, int type)
    : directory_(std::move(directory))
    , serial_(serial)
    , type_(type)
    , arguments_(std::move(arguments))
{
}

SimProcess::~SimProcess()
{
    if (process_ && process_->state() != QProcess::NotRunning)
        stop(SIGKILL);
}

std::string SimProcess::socketFile() const
{
    // The serial becomes ten zero-padded decimal digits, so serial 42 gives "vorlen-0000000042-…".
    // The closing characters are "91" for type 2 and "90" for any other type.
    char name[96];
    std::snprintf(name, sizeof name, "vorlen-%010u-{63057930-7c45-4799-ad0f-3a47a49d4e%s}", static_cast<unsigned>(serial_),
                  type_ == 2 ? "91" : "90");
    return directory_ + "/" + name;
}

std::string SimProcess::path() const
{
    // Drops the folder and its slash, leaving the bare file name after "sim#".
    return "sim#" + socketFile().substr(directory_.size() + 1);
}

bool SimProcess::start()
{
    process_ = std::make_unique<QProcess>();
    QStringList args{"--dir", QString::fromStdString(directory_), "--serial", QString::number(serial_), "--type",
                     QString::number(type_)};
    args += arguments_;
    process_->start(simProgram(), args);
    if (!process_->waitForStarted(5000))
        return false;
    const std::string file = socketFile();
    // The wait ends early when the process exits. The final Running check then makes such an exit
    // a failure even if the file was left behind.
    return waitFor(
        [&] {
            struct stat st{};
            return (::lstat(file.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) || process_->state() == QProcess::NotRunning;
        },
        std::chrono::seconds(10))
        && process_->state() == QProcess::Running;
}

int SimProcess::stop(int signal)
{
    // An already-ended process gives its exit code only if it exited normally; a process never
    // started gives -1.
    if (!process_ || process_->state() == QProcess::NotRunning)
        return process_ && process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
    ::kill(static_cast<pid_t>(process_->processId()), signal);
    // If the signal does not end the process within ten seconds, it is killed and -1 is returned.
    if (!process_->waitForFinished(10000)) {
        process_->kill();
        process_->waitForFinished(5000);
        return -1;
    }
    stderr_ += process_->readAllStandardError();
    return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
}

QByteArray SimProcess::errorOutput()
{
    if (process_)
        stderr_ += process_->readAllStandardError();
    return stderr_;
}

int runSim(const QStringList &arguments)
{
    QProcess process;
    process.start(simProgram(), arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace VorlenTest
