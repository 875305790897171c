// A private device folder for one test: VORLEN_DEVICE_DIR points at it while it lives.
#pragma once

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace VorlenTest {

class DeviceFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        dir = folder_.path().toStdString();
        ::setenv("VORLEN_DEVICE_DIR", dir.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("VORLEN_DEVICE_DIR"); }

    QTemporaryDir folder_;
    std::string dir;
};

} // namespace VorlenTest
