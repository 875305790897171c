// A program folder, a drivers folder and a settings file in a private temporary folder.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

// Digest texts of an empty file and of "abc", and the empty file's digest written with two
// digits for every byte (its bytes 0x0c, 0x0f and 0x01 are one digit in the real text).
inline const QByteArray EmptyDigest = "981e5f3ca3c84148783f84fb433e13ac111569b9c13584ac483234cd656c0";
inline const QByteArray EmptyDigestTwoDigits = "981e5f3ca30c841487830f84fb433e13ac1101569b9c13584ac483234cd656c0";
inline const QByteArray AbcDigest = "b28556dbf18d7392d7677369524dd14747459ed8143997e163b2986f92fd42c";

class IntegrityFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("program/bin")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("program/sub")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("drivers")));
        qputenv("VORLEN_DRIVERS_DIR", QFile::encodeName(root.filePath(QStringLiteral("drivers"))));
        write("program/a.bin", "abc");
        write("program/bin/empty", "");
        write("drivers/x.sys", "abc");
        write("outside.bin", "abc");
    }
    void TearDown() override { qunsetenv("VORLEN_DRIVERS_DIR"); }

    void write(const char *relative, const QByteArray &bytes)
    {
        QFile f(root.filePath(QString::fromUtf8(relative)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    std::string path(const char *relative) const
    {
        return QFile::encodeName(root.filePath(QString::fromUtf8(relative))).toStdString();
    }
    std::string programFolder() const { return path("program"); }
    std::string configPath() const { return path("config.ini"); }

    QTemporaryDir root;
};
