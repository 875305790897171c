// Fixture of the hidraw tests: skips unless the process runs under umockdev-wrapper, makes
// the testbed first (umockdev decides once whether it mocks, at its first use), and keeps
// emulated-device folders out of the way so that only hidraw devices are found.
#pragma once

#include "MockHidrawBed.h"

#include "DeviceGuid.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace VorlenTest {

class HidrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!MockHidrawBed::isWrapped())
            GTEST_SKIP() << MockHidrawBed::notWrappedMessage();
        bed = std::make_unique<MockHidrawBed>();
        ASSERT_TRUE(emptyFolder_.isValid());
        ::setenv("VORLEN_DEVICE_DIR", emptyFolder_.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override { ::unsetenv("VORLEN_DEVICE_DIR"); }

    // The interface path the backend gives a device of that node and type.
    static std::string hidrawPath(const MockHidrawDevice &device, const DeviceGuid &type)
    {
        return "hidraw#" + MockHidrawBed::devNode(device) + "#{" + type.toString() + "}";
    }

    std::unique_ptr<MockHidrawBed> bed;

private:
    QTemporaryDir emptyFolder_;
};

} // namespace VorlenTest
