// vorlen-device-sim: its command line, frame reassembly, state file and process life.
#include "DeviceRequests.h"
#include "DeviceTestFolder.h"
#include "SimOptions.h"
#include "SimProcess.h"
#include "SimServer.h"
#include "TestSupport.h"
#include "VorlenDeviceList.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

using namespace VorlenTest;
using namespace Vorlen::Emulator;

// Tests the device simulator at three levels: parseSimOptions on argument lists, SimFrameAssembler
// and writeFileAtomically called directly, and whole processes started through SimProcess or
// runSim. Process tests run in the temporary folder of DeviceFolderTest and reach the device
// through its socket path with the client-side helpers. A SimProcess is started, queried and then
// stopped, and stop returns the exit code the checks compare. Exit code 2 marks a bad command
// line, 1 a refusal to start, and 0 a normal end.
TEST(SimOptions, GoodCommandLines)
{
    const auto r = parseSimOptions({"--dir", "/d", "--serial", "4294967295", "--type=2", "--name", "N", "--pin", "12ab",
                                    "--unconfigured", "--max-tries", "5", "--state-file", "/s", "--fault", "hangup",
                                    "--verbose"});
    ASSERT_TRUE(r.options) << r.error;
    const SimOptions &o = *r.options;
    EXPECT_EQ(o.directory, "/d");
    EXPECT_EQ(o.setup.serial, 4294967295u);
    EXPECT_EQ(o.setup.type, 2);
    EXPECT_EQ(o.setup.name, "N");
    EXPECT_EQ(o.setup.pin, std::optional<std::string>("12ab"));
    EXPECT_TRUE(o.setup.unconfigured);
    EXPECT_EQ(o.setup.maxTries, 5);
    EXPECT_EQ(o.stateFile, "/s");
    EXPECT_EQ(o.transportFault, TransportFault::Hangup);
    EXPECT_TRUE(o.verbose);

    // With no arguments the simulator has no PIN and allows 3 tries.
    const auto defaults = parseSimOptions({});
    ASSERT_TRUE(defaults.options);
    EXPECT_FALSE(defaults.options->setup.pin);
    EXPECT_EQ(defaults.options->setup.maxTries, 3);
    EXPECT_EQ(parseSimOptions({"--fault", "bad-mac"}).options->modelFault, ModelFault::BadMac);
    EXPECT_EQ(parseSimOptions({"--fault", "huge-server-count"}).options->modelFault, ModelFault::HugeServerCount);
    EXPECT_EQ(parseSimOptions({"--fault", "lost-entry"}).options->transportFault, TransportFault::LostEntry);
}

TEST(SimOptions, BadCommandLinesExitWithTwo)
{
    // Each list must give no options and a non-empty error. The cases are serials past 32 bits,
    // negative or in hex, and a missing value. They also cover type 3, tries of 0 or 256, and
    // empty, 17-character or spaced PINs. The rest are a 65-character name, an unknown fault, a
    // value on --verbose, an unknown option and a stray word.
    const std::vector<std::vector<std::string>> bad = {
        {"--serial", "4294967296"}, {"--serial", "-1"}, {"--serial", "0x10"}, {"--serial"},
        {"--type", "3"}, {"--max-tries", "0"}, {"--max-tries", "256"}, {"--pin", ""},
        {"--pin", "12345678901234567"}, {"--pin", "12 34"}, {"--name", std::string(65, 'n')},
        {"--fault", "loud"}, {"--verbose=yes"}, {"--bogus"}, {"stray"},
    };
    for (const auto &args : bad) {
        // Names the failing case by its first one or two words.
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const auto r = parseSimOptions(args);
        EXPECT_FALSE(r.options);
        EXPECT_FALSE(r.error.empty());
    }
    // The program itself: 2 on a bad option, 0 for --help.
    EXPECT_EQ(runSim({"--type", "3"}), 2);
    EXPECT_EQ(runSim({"--no-such-option"}), 2);
    EXPECT_EQ(runSim({"--help"}), 0);
}

TEST(SimFrameAssembler, RebuildsFramesFromReports)
{
    SimFrameAssembler a;
    std::uint8_t report[64] = {0x17, 0, 0};
    // A 64-byte report with id 0x17 and length 0 completes a frame at once, and the frame keeps
    // only the 3 announced bytes, not the padding.
    ASSERT_TRUE(a.push(report, 64));
    EXPECT_EQ(a.frame(), (std::vector<std::uint8_t>{0x17, 0, 0}));

    // 130 data bytes: three reports, the last one carrying 5 bytes.
    std::vector<std::uint8_t> frame{8, 130, 0};
    for (int i = 0; i < 130; ++i)
        frame.push_back(static_cast<std::uint8_t>(i));
    // The 133-byte frame goes in reports at offsets 0, 64 and 128. The last carries 133 - 128 = 5
    // bytes, and push reports a finished frame only for that one.
    for (std::size_t offset = 0; offset < frame.size(); offset += 64) {
        std::uint8_t r[64] = {};
        std::copy_n(frame.begin() + offset, std::min<std::size_t>(64, frame.size() - offset), r);
        EXPECT_EQ(a.push(r, 64), offset + 64 >= frame.size());
    }
    EXPECT_EQ(a.frame(), frame);

    // A short packet reads as zero-padded; after reset a new frame starts.
    const std::uint8_t head[] = {0x10, 4, 0, 9};
    // The head announces 4 data bytes but carries one, so the three missing bytes read as zero,
    // giving 7 bytes.
    EXPECT_TRUE(a.push(head, sizeof head));
    EXPECT_EQ(a.frame(), (std::vector<std::uint8_t>{0x10, 4, 0, 9, 0, 0, 0}));
    const std::uint8_t longHead[] = {8, 200, 0};
    // Length 200 needs more reports, so push returns false. reset drops that partial frame, and
    // the next report starts a new one.
    EXPECT_FALSE(a.push(longHead, sizeof longHead));
    a.reset();
    EXPECT_TRUE(a.push(report, 64));
    EXPECT_EQ(a.frame().size(), 3u);
}

class SimServerTest : public DeviceFolderTest {};

TEST_F(SimServerTest, StateFileIsWrittenAtomicallyAndPrivately)
{
    const std::string file = dir + "/state";
    // The second write replaces the first in full and leaves the file with mode 0600. A missing
    // folder makes the write fail without creating that folder.
    ASSERT_TRUE(writeFileAtomically(file, {1, 2, 3}));
    ASSERT_TRUE(writeFileAtomically(file, {4, 5}));
    EXPECT_EQ(readWholeFile(QString::fromStdString(file)), std::string("\x04\x05"));
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(writeFileAtomically(dir + "/missing/state", {1}));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/missing")));
}

TEST_F(SimServerTest, DeviceKeepsItsStateAcrossRestarts)
{
    const std::string file = dir + "/device.state";
    {
        // The first run switches an unconfigured device on with mode byte 1 and saves it to the
        // state file when it stops.
        SimProcess sim(dir, 61, {"--state-file", QString::fromStdString(file), "--unconfigured", "--name", "Old"});
        ASSERT_TRUE(sim.start());
        EXPECT_EQ(requestDeviceInfo(sim.path()).modeByte, 0xFF);
        EXPECT_EQ(sendModeByte(sim.path(), 1), 1);
        EXPECT_EQ(sim.stop(), 0);
    }
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The options of a new device do not override the stored one.
    SimProcess again(dir, 61, {"--state-file", QString::fromStdString(file), "--unconfigured", "--name", "New"});
    ASSERT_TRUE(again.start());
    const VorlenDeviceList::Info info = buildInfo(again.path());
    EXPECT_EQ(info.modeByte, 1);
    EXPECT_EQ(info.nameText(), "Old");
    EXPECT_EQ(again.stop(), 0);

    // A file that is not a device state is refused, not overwritten.
    const std::string junk = dir + "/junk.state";
    std::ofstream(junk) << "not a state";
    SimProcess broken(dir, 62, {"--state-file", QString::fromStdString(junk)});
    EXPECT_FALSE(broken.start());
    // The refused start ends with exit code 1.
    EXPECT_EQ(broken.stop(), 1);
    EXPECT_EQ(readWholeFile(QString::fromStdString(junk)), "not a state");
}

TEST_F(SimServerTest, PullingOutRemovesTheDeviceFiles)
{
    // Signals 15 and 2 are SIGTERM and SIGINT. Either must end the process with code 0 and remove
    // both the socket file and its .lock file, even while a client holds the device open. After
    // that the client gets no information.
    for (const int signal : {15, 2}) {
        SCOPED_TRACE(signal);
        SimProcess sim(dir, 70);
        ASSERT_TRUE(sim.start());
        // A client that holds the device open does not keep the device alive.
        VorlenDevice device(sim.path());
        ASSERT_TRUE(device.open());
        EXPECT_EQ(sim.stop(signal), 0);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(sim.socketFile())));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(sim.socketFile() + ".lock")));
        EXPECT_FALSE(requestDeviceInfo(device).hasInformation());
    }
}

TEST_F(SimServerTest, OneDeviceServedPerSocket)
{
    SimProcess first(dir, 80);
    ASSERT_TRUE(first.start());
    // A second simulator for the same folder and serial exits with 1 and leaves the first one
    // serving.
    EXPECT_EQ(runSim({"--dir", QString::fromStdString(dir), "--serial", "80"}), 1);
    EXPECT_EQ(requestDeviceInfo(first.path()).serialNumber, 80u); // the first one still serves
    EXPECT_EQ(first.stop(), 0);
}

TEST_F(SimServerTest, VerboseLogsEveryFrame)
{
    SimProcess sim(dir, 90, {"--verbose"});
    ASSERT_TRUE(sim.start());
    // The mode-byte request must show in the log as its 4 received bytes and its 8-byte answer.
    EXPECT_EQ(sendModeByte(sim.path(), 1), 1);
    // A protocol frame shows its head and message id only: its data may hold secrets.
    {
        VorlenDevice device(sim.path());
        ASSERT_TRUE(device.open());
        // A 43-byte frame under id 8 with length 40. The message id bytes 01 00 30 ff are followed
        // by 0xAB filler, which must never reach the log.
        std::vector<std::uint8_t> frame{8, 40, 0, 0x01, 0x00, 0x30, 0xff};
        frame.resize(43, 0xAB);
        ASSERT_TRUE(device.send(frame));
    }
    // Waits up to ten seconds until the frame shows in the log, so the stop cannot come before the
    // frame is handled.
    EXPECT_TRUE(waitFor([&] { return sim.errorOutput().contains("received 43 bytes"); }, std::chrono::seconds(10)));
    EXPECT_EQ(sim.stop(), 0);
    const QByteArray log = sim.errorOutput();
    EXPECT_TRUE(log.contains("received 4 bytes: 21 01 00 01")) << log.constData();
    EXPECT_TRUE(log.contains("sending 8 bytes:")) << log.constData();
    EXPECT_TRUE(log.contains("received 43 bytes: 08 28 00 01 00 30 ff (rest withheld)")) << log.constData();
    EXPECT_FALSE(log.contains("ab")) << log.constData();
}
