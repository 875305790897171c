// Arrival and removal of emulated devices through the folder watch, on the GUI thread.
#include "DeviceTestFolder.h"
#include "FakeDevice.h"
#include "TestSupport.h"
#include "VorlenDevice.h"
#include "VorlenDeviceNotification.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

using namespace VorlenTest;

namespace {

const std::string kName = "vorlen-0000000201-{63057930-7c45-4799-ad0f-3a47a49d4e90}";

class NotificationTest : public DeviceFolderTest {};

VorlenDevicePath pathAt(const QSignalSpy &spy, int i)
{
    return spy.at(i).at(0).value<VorlenDevicePath>();
}

// A socket file whose server is gone, as a killed emulator leaves it.
void leaveDeadSocket(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
}

} // namespace

TEST_F(NotificationTest, SocketsArriveAndLeaveOtherFilesDoNot)
{
    auto present = std::make_unique<FakeDevice>(dir, "vorlen-0000000200-x", [](const Report &) { return FakeReply{}; });
    VorlenDeviceNotification notification(kVorlenInterfaceClass);
    QSignalSpy arrival(&notification, &VorlenDeviceNotification::arrival);
    QSignalSpy removal(&notification, &VorlenDeviceNotification::removal);
    std::vector<Qt::HANDLE> threads;
    QObject::connect(&notification, &VorlenDeviceNotification::arrival, [&] { threads.push_back(QThread::currentThreadId()); });

    std::ofstream(dir + "/plain-file") << "x";
    std::ofstream(dir + "/" + kName + ".lock") << "";
    auto device = std::make_unique<FakeDevice>(dir, kName, [](const Report &) { return FakeReply{}; });
    ASSERT_TRUE(waitFor([&] { return arrival.count() >= 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(pathAt(arrival, 0), "sim#" + kName);
    EXPECT_EQ(threads, std::vector<Qt::HANDLE>{QThread::currentThreadId()});

    std::remove((dir + "/plain-file").c_str());
    std::remove((dir + "/" + kName + ".lock").c_str());
    device.reset(); // unlinks the socket: the device was pulled out
    ASSERT_TRUE(waitFor([&] { return removal.count() >= 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(pathAt(removal, 0), "sim#" + kName);

    // A device present before the subscription also reports its removal.
    present.reset();
    ASSERT_TRUE(waitFor([&] { return removal.count() >= 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(pathAt(removal, 1), "sim#vorlen-0000000200-x");

    waitFor([] { return false; }, std::chrono::milliseconds(100)); // let stray events in
    EXPECT_EQ(arrival.count(), 1);
    EXPECT_EQ(removal.count(), 2);
}

TEST_F(NotificationTest, RenamedIntoPlaceCountsAsArrival)
{
    VorlenDeviceNotification notification(kVorlenInterfaceClass);
    QSignalSpy arrival(&notification, &VorlenDeviceNotification::arrival);
    QSignalSpy removal(&notification, &VorlenDeviceNotification::removal);
    auto device = std::make_unique<FakeDevice>(dir, ".hidden-socket", [](const Report &) { return FakeReply{}; });
    ASSERT_EQ(std::rename((dir + "/.hidden-socket").c_str(), (dir + "/" + kName).c_str()), 0);
    ASSERT_TRUE(waitFor([&] { return arrival.count() >= 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(pathAt(arrival, 0), "sim#" + kName);
    ASSERT_EQ(std::rename((dir + "/" + kName).c_str(), (dir + "/.hidden-socket").c_str()), 0);
    ASSERT_TRUE(waitFor([&] { return removal.count() >= 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(pathAt(removal, 0), "sim#" + kName);
    EXPECT_EQ(arrival.count(), 1);
}

TEST_F(NotificationTest, FolderCreatedLaterIsWatchedFromThen)
{
    const std::string sub = dir + "/devices";
    ::setenv("VORLEN_DEVICE_DIR", sub.c_str(), 1);
    VorlenDeviceNotification notification(kVorlenInterfaceClass);
    QSignalSpy arrival(&notification, &VorlenDeviceNotification::arrival);
    QSignalSpy removal(&notification, &VorlenDeviceNotification::removal);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(QDir().mkdir(QString::fromStdString(sub)));
        auto device = std::make_unique<FakeDevice>(sub, kName, [](const Report &) { return FakeReply{}; });
        ASSERT_TRUE(waitFor([&] { return arrival.count() == round + 1; }, std::chrono::seconds(5)));
        EXPECT_EQ(pathAt(arrival, round), "sim#" + kName);
        // The whole folder goes: its devices are gone with it.
        ASSERT_EQ(::rename(sub.c_str(), (dir + "/old").c_str()), 0);
        ASSERT_TRUE(waitFor([&] { return removal.count() == round + 1; }, std::chrono::seconds(5)));
        EXPECT_EQ(pathAt(removal, round), "sim#" + kName);
        device.reset();
        ASSERT_TRUE(QDir(QString::fromStdString(dir + "/old")).removeRecursively());
    }
}

TEST_F(NotificationTest, EndedOrRefusedSubscriptionsLeaveNoDescriptor)
{
    struct Case {
        const char *what;
        std::string folder;
        DeviceGuid interfaceClass;
    };
    const Case cases[] = {
        {"device folder present", dir, kVorlenInterfaceClass},
        {"folder missing, its parent watched", dir + "/later", kVorlenInterfaceClass},
        {"neither folder nor parent", dir + "/none/deeper", kVorlenInterfaceClass},
        {"a class without emulated devices", dir, kVorlenDeviceType1},
    };
    FakeDevice present(dir, kName, [](const Report &) { return FakeReply{}; });
    // Without a udev monitor the last two cases throw: the refusal must release the rest.
    const auto subscribe = [](const DeviceGuid &interfaceClass) {
        try {
            VorlenDeviceNotification notification(interfaceClass);
            QCoreApplication::processEvents();
        } catch (const std::logic_error &) {
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("VORLEN_DEVICE_DIR", c.folder.c_str(), 1);
        subscribe(c.interfaceClass); // first use may set up lasting state in Qt or libudev
        const int before = openDescriptorCount();
        for (int i = 0; i < 50; ++i)
            subscribe(c.interfaceClass);
        EXPECT_EQ(openDescriptorCount(), before);
    }
}

// An emulator killed and started again publishes a new socket over the name of the old
// one: the new socket is a new device, announced whether the old file was dead (never
// listed) or had been announced (it leaves first). Dead socket files are no devices.
TEST_F(NotificationTest, SocketPublishedAgainUnderItsNameIsANewDevice)
{
    const std::string stale = "vorlen-0000000202-{63057930-7c45-4799-ad0f-3a47a49d4e90}";
    leaveDeadSocket(dir + "/" + stale);
    EXPECT_TRUE(enumerateDevicePaths(kVorlenInterfaceClass).empty());

    VorlenDeviceNotification notification(kVorlenInterfaceClass);
    QSignalSpy arrival(&notification, &VorlenDeviceNotification::arrival);
    QSignalSpy removal(&notification, &VorlenDeviceNotification::removal);
    leaveDeadSocket(dir + "/" + kName); // created dead: no arrival
    auto restarted = std::make_unique<FakeDevice>(dir, ".restarted", [](const Report &) { return FakeReply{}; });
    ASSERT_EQ(std::rename((dir + "/.restarted").c_str(), (dir + "/" + stale).c_str()), 0);
    ASSERT_TRUE(waitFor([&] { return arrival.count() >= 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(pathAt(arrival, 0), "sim#" + stale);

    // Started once more while announced: the old device leaves, the new one arrives.
    auto again = std::make_unique<FakeDevice>(dir, ".again", [](const Report &) { return FakeReply{}; });
    ASSERT_EQ(std::rename((dir + "/.again").c_str(), (dir + "/" + stale).c_str()), 0);
    ASSERT_TRUE(waitFor([&] { return arrival.count() >= 2; }, std::chrono::seconds(5)));
    ASSERT_EQ(removal.count(), 1);
    EXPECT_EQ(pathAt(removal, 0), "sim#" + stale);
    EXPECT_EQ(pathAt(arrival, 1), "sim#" + stale);

    waitFor([] { return false; }, std::chrono::milliseconds(100)); // let stray events in
    EXPECT_EQ(arrival.count(), 2);
    EXPECT_EQ(removal.count(), 1);
}
