/*
 * Starts an emulated device for a serial in the environment's device folder, flags a failed start
 * with its error output, and optionally sends the date to its path.
 */
#include "SimDevices.h"

#include "DeviceRequests.h"

#include <gtest/gtest.h>

namespace VorlenTest {

std::unique_ptr<SimProcess> startDevice(const TestEnvironment &env, std::uint32_t serial,
                                        const QStringList &arguments, bool sendDate)
{
    auto sim = std::make_unique<SimProcess>(env.deviceFolder(), serial, arguments);
    EXPECT_TRUE(sim->start()) << sim->errorOutput().toStdString();
    if (sendDate)
        sendDateTime(sim->path());
    return sim;
}

} // namespace VorlenTest
