#include "FolderAccess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>

using namespace Vorlen::Platform;

namespace {

struct stat statOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

void makeFile(const QString &path, mode_t mode)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
}

TEST(FolderAccessTest, GrantSharesFolderAndItsFilesButNothingOutside)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_EQ(mkdir(QFile::encodeName(data).constData(), 0700), 0);
    makeFile(data + QStringLiteral("/config.ini"), 0600);
    const QString outside = dir.filePath(QStringLiteral("outside"));
    makeFile(outside, 0600);
    ASSERT_TRUE(QFile::link(outside, data + QStringLiteral("/link")));

    ASSERT_TRUE(grantUsersFullAccess(QFile::encodeName(data).toStdString()));

    const struct stat folder = statOf(data);
    EXPECT_EQ(folder.st_mode & (S_IRWXG | S_ISGID), mode_t(S_IRWXG | S_ISGID));
    const struct stat file = statOf(data + QStringLiteral("/config.ini"));
    EXPECT_EQ(file.st_mode & (S_IRGRP | S_IWGRP), mode_t(S_IRGRP | S_IWGRP));
    if (const struct group *users = getgrnam("users"); users && geteuid() == 0) {
        EXPECT_EQ(folder.st_gid, users->gr_gid);
        EXPECT_EQ(file.st_gid, users->gr_gid);
    }
    EXPECT_EQ(statOf(outside).st_mode & 07777, mode_t(0600)) << "followed a link out of the folder";

    // Files created later in the shared folder are made group read/write.
    const QString log = data + QStringLiteral("/workstation.log");
    makeFile(log, 0600);
    shareCreatedFile(QFile::encodeName(log).toStdString());
    EXPECT_EQ(statOf(log).st_mode & 07777, mode_t(0660));
}

TEST(FolderAccessTest, MissingFolderFailsAndUnsharedFolderLeavesFilesAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(grantUsersFullAccess(QFile::encodeName(dir.filePath(QStringLiteral("none"))).toStdString()));

    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
    const QString file = dir.filePath(QStringLiteral("f"));
    makeFile(file, 0600);
    shareCreatedFile(QFile::encodeName(file).toStdString());
    EXPECT_EQ(statOf(file).st_mode & 07777, mode_t(0600));
}

} // namespace
