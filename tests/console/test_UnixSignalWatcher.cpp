// Session-end signals reach the GUI thread as a Qt signal, once per delivery.
#include "UnixSignalWatcher.h"

#include "TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

TEST(UnixSignalWatcher, DeliversEachSignalOnTheEventLoopAndRestoresTheDefaults)
{
    const int descriptors = VorlenTest::openDescriptorCount();
    {
        UnixSignalWatcher watcher;
        ASSERT_TRUE(watcher.install({SIGHUP, SIGUSR1}));
        EXPECT_FALSE(UnixSignalWatcher().install({SIGUSR2})); // one per process
        QSignalSpy spy(&watcher, &UnixSignalWatcher::signalReceived);

        ::raise(SIGHUP);
        ::raise(SIGUSR1);
        ::raise(SIGHUP);
        EXPECT_EQ(spy.count(), 0); // nothing runs inside the handler
        ASSERT_TRUE(VorlenTest::waitFor([&] { return spy.count() == 3; }, 5s));
        EXPECT_EQ(spy[0][0].toInt(), SIGHUP);
        EXPECT_EQ(spy[1][0].toInt(), SIGUSR1);
        EXPECT_EQ(spy[2][0].toInt(), SIGHUP);
    }
    EXPECT_EQ(VorlenTest::openDescriptorCount(), descriptors);
    struct sigaction current = {};
    ::sigaction(SIGHUP, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);

    // A new watcher may be installed once the first is gone.
    UnixSignalWatcher again;
    EXPECT_TRUE(again.install({SIGUSR1}));
}
