/*
 * Checks the folder-sharing helpers on real files in a temporary folder. Granting access gives the
 * folder group rwx plus setgid, and its files group read/write. When run as root it also moves
 * them to the sharing group, and a file reached through a symbolic link is left untouched. Files
 * created later become 0660 only inside a shared folder. The folder usability check, the folder's
 * group name and the current user name are checked as well.
 */
#include "FolderAccess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>

using namespace Vorlen::Platform;

namespace {

// lstat reports on a link itself rather than its target, so a link is never silently followed when
// modes are compared.
struct stat statOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// The mode is set with chmod after creation, so the process umask does not decide it.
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
    // A link inside the shared folder points at a file outside it, which the grant must not
    // change.
    ASSERT_TRUE(QFile::link(outside, data + QStringLiteral("/link")));

    ASSERT_TRUE(grantUsersFullAccess(QFile::encodeName(data).toStdString()));

    const struct stat folder = statOf(data);
    EXPECT_EQ(folder.st_mode & (S_IRWXG | S_ISGID), mode_t(S_IRWXG | S_ISGID));
    const struct stat file = statOf(data + QStringLiteral("/config.ini"));
    EXPECT_EQ(file.st_mode & (S_IRGRP | S_IWGRP), mode_t(S_IRGRP | S_IWGRP));
    // The package's group when it exists, else "users".
    const struct group *sharing = getgrnam(kSharingGroup);
    if (!sharing)
        sharing = getgrnam(kFallbackSharingGroup);
    // Group ownership is checked only when running as root and when one of the two groups exists.
    if (sharing && geteuid() == 0) {
        EXPECT_EQ(folder.st_gid, sharing->gr_gid);
        EXPECT_EQ(file.st_gid, sharing->gr_gid);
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
    // A folder that does not exist cannot be granted.
    EXPECT_FALSE(grantUsersFullAccess(QFile::encodeName(dir.filePath(QStringLiteral("none"))).toStdString()));

    // The folder is left at 0700, so it is not shared, and a newly created file in it must keep
    // 0600.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
    const QString file = dir.filePath(QStringLiteral("f"));
    makeFile(file, 0600);
    shareCreatedFile(QFile::encodeName(file).toStdString());
    EXPECT_EQ(statOf(file).st_mode & 07777, mode_t(0600));
}

} // namespace

TEST(FolderAccessTest, UsableFolderAndItsGroupAndUserNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = QFile::encodeName(dir.path()).toStdString();
    EXPECT_TRUE(folderUsable(path));
    EXPECT_FALSE(folderUsable(path + "/missing"));
    const struct group *own = getgrgid(getegid());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(folderGroupName(path), own->gr_name);
    // A missing folder yields an empty group name.
    EXPECT_EQ(folderGroupName(path + "/missing"), "");
    EXPECT_FALSE(currentUserName().empty());
    if (geteuid() != 0) {
        // Root passes every permission test; an ordinary user is stopped by the mode.
        ASSERT_EQ(chmod(path.c_str(), 0500), 0);
        EXPECT_FALSE(folderUsable(path));
        ASSERT_EQ(chmod(path.c_str(), 0700), 0);
    }
}
