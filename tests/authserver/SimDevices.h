// Emulated device processes for the tests that run the real device channel.
#pragma once

#include "AuthServerTestKit.h"
#include "SimProcess.h"

#include <QStringList>

#include <memory>

namespace VorlenTest {

// An emulated device, started and (unless told otherwise) sent the date of today, as the
// device list does on arrival. Extra arguments: --pin, --name, --fault ...
std::unique_ptr<SimProcess> startDevice(const TestEnvironment &env, std::uint32_t serial,
                                        const QStringList &arguments = {}, bool sendDate = true);

} // namespace VorlenTest
