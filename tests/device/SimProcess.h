// One vorlen-device-sim process for a test: started in a device folder, stopped (pulled
// out) with a signal.
#pragma once

#include <QProcess>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>

namespace VorlenTest {

class SimProcess {
public:
    // Arguments besides --dir, --serial and --type.
    SimProcess(std::string directory, std::uint32_t serial, QStringList arguments = {}, int type = 1);
    ~SimProcess();

    // Starts the program and waits until its device file appears; false when it does not.
    bool start();
    // Sends the signal and waits for the exit; the exit code, or -1 when it did not exit
    // normally.
    int stop(int signal = 15);

    // Interface path and socket file of the device.
    std::string path() const;
    std::string socketFile() const;
    // Everything the program wrote to stderr so far.
    QByteArray errorOutput();

private:
    std::string directory_;
    std::uint32_t serial_;
    int type_;
    QStringList arguments_;
    std::unique_ptr<QProcess> process_;
    QByteArray stderr_;
};

// Runs the program to its end with the given arguments (for option errors); exit code,
// -1 when it did not end within a few seconds.
int runSim(const QStringList &arguments);

} // namespace VorlenTest
