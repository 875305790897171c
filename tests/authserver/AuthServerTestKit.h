// Shared pieces of the operation, server-manager and worker tests: a private environment
// (device folder, provisioning file, data folder) and a registered server database.
// SimDevices.h adds the emulated device processes.
#pragma once

#include "AuthServerRecord.h"
#include "RunParams.h"

#include <QString>
#include <QTemporaryDir>

#include <array>
#include <memory>
#include <string>

namespace VorlenTest {

using Block16 = std::array<std::uint8_t, 16>;
using Block64 = std::array<std::uint8_t, 64>;

// "1234" -> '1' '2' '3' '4' then 0xFF; "" -> sixteen 0xFF.
Block16 pinBlock(const std::string &text);
Block16 filledBlock(std::uint8_t value);
// The characters before the first 0xFF.
std::string blockText(const Block16 &block);
Block64 nameBlock(const std::string &text);
bool isDigits(const std::string &text);

// A temporary folder that the device layer and the provisioning reader use for this
// process (VORLEN_DEVICE_DIR, VORLEN_PROVISIONING point into it).
class TestEnvironment {
public:
    TestEnvironment();
    QString folder() const { return dir_.path(); }
    std::string deviceFolder() const { return (dir_.path() + "/devices").toStdString(); }
    QString file(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// A registration database with its server row.
class ServerDatabase {
public:
    ServerDatabase(const QString &path, std::uint32_t serverId, const std::string &serverPin,
                   const std::string &description);
    QString path() const { return path_; }
    std::string pathUtf8() const { return path_.toStdString(); }
    Block16 serverPin() const { return serverPin_; }
    std::array<std::uint8_t, 32> rndState() const;
    bool hasDevice(std::uint32_t id) const;
    int deviceCount() const;
    // The row's description and registration date (year, month, day).
    Block64 deviceDescription(std::uint32_t id) const;

private:
    QString path_;
    Block16 serverPin_;
};

} // namespace VorlenTest
