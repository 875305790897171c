/*
 * Checks the single-instance lock. Its default file sits in XDG_RUNTIME_DIR under a fixed name, or
 * in /tmp with the user id added when that variable is unset. A second holder, whether in this
 * process or another, is refused until the first is destroyed or its process dies. A planted
 * symbolic link is not followed, and a missing folder is reported as a failure rather than as
 * another instance.
 */
#include "SingleInstanceLock.h"

#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

using Vorlen::Platform::SingleInstanceLock;
using Result = SingleInstanceLock::Result;

namespace {

class SingleInstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Each test's default lock path falls inside its own temporary folder.
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()).constData(), 1);
    }
    QTemporaryDir dir_;
};

TEST_F(SingleInstanceLockTest, LivesInTheRuntimeFolderUnderTheFixedName)
{
    EXPECT_EQ(SingleInstanceLock::defaultPath(),
              QFile::encodeName(dir_.path()).toStdString() + "/0589b50f-0b85-4a77-afa6-fe6e6cde0001.lock");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleInstanceLock::defaultPath(),
              "/tmp/0589b50f-0b85-4a77-afa6-fe6e6cde0001-" + std::to_string(getuid()) + ".lock");
}

TEST_F(SingleInstanceLockTest, SecondHolderRefusedUntilTheFirstIsGone)
{
    // The descriptor count taken before the block shows the locks close every file they open once
    // destroyed.
    const int before = VorlenTest::openDescriptorCount();
    {
        SingleInstanceLock first;
        ASSERT_EQ(first.tryAcquire(), Result::Acquired);
        // Acquiring again while holding the lock still reports Acquired.
        EXPECT_EQ(first.tryAcquire(), Result::Acquired);
        // A second object in the same process is refused, so the lock holds per object, not per
        // process.
        SingleInstanceLock second;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(second.tryAcquire(), Result::HeldElsewhere);
        EXPECT_FALSE(second.isHeld());
    }
    EXPECT_EQ(VorlenTest::openDescriptorCount(), before);
    SingleInstanceLock third;
    // Once the first holder is destroyed, a new lock can be acquired.
    EXPECT_EQ(third.tryAcquire(), Result::Acquired);
}

// The lock holder is another process; killing it must free the lock.
TEST_F(SingleInstanceLockTest, HolderInAnotherProcessBlocksUntilItDies)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        SingleInstanceLock lock;
        // The child reports through the pipe whether it got the lock, so the parent tests only
        // after the child holds it.
        const char state = lock.tryAcquire() == Result::Acquired ? 'A' : 'X';
        if (write(ready[1], &state, 1) != 1)
            _exit(2);
        for (;;)
            pause(); // holds the lock until killed
    }
    close(ready[1]);
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    close(ready[0]);
    ASSERT_EQ(state, 'A');

    SingleInstanceLock mine;
    EXPECT_EQ(mine.tryAcquire(), Result::HeldElsewhere);

    // SIGKILL runs no destructor, so only the end of the process can release the lock.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(mine.tryAcquire(), Result::Acquired);
}

TEST_F(SingleInstanceLockTest, PlantedLinkIsNotFollowed)
{
    const QString target = dir_.filePath(QStringLiteral("victim"));
    // The link sits at the lock path and points at a file that does not exist yet.
    ASSERT_TRUE(QFile::link(target, QString::fromStdString(SingleInstanceLock::defaultPath())));
    SingleInstanceLock lock;
    EXPECT_EQ(lock.tryAcquire(), Result::HeldElsewhere);
    // Not following the link means the target file is never created.
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(SingleInstanceLockTest, UnusableFolderIsAFailureNotAnotherInstance)
{
    // The folder in this path does not exist, so the lock file cannot be opened.
    SingleInstanceLock lock(dir_.filePath(QStringLiteral("missing/x.lock")).toStdString());
    EXPECT_EQ(lock.tryAcquire(), Result::Failed);
    EXPECT_FALSE(lock.isHeld());
}

} // namespace
