/*
 * Test helpers that build and read the fixed-size PIN and name blocks, prepare a private temporary
 * folder for the device layer and the provisioning reader, and keep a registration database with
 * one server row. ServerDatabase stores only a path and the server PIN. Each query opens its own
 * SMDBManager on that path, so it sees whatever the code under test has written since.
 */
#include "AuthServerTestKit.h"

#include "SMDBManager.h"
#include "SoftRandom.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace Vorlen::Core::AuthenticationServer;

namespace VorlenTest {

Block16 pinBlock(const std::string &text)
{
    Block16 block;
    block.fill(0xFF);
    std::memcpy(block.data(), text.data(), std::min<std::size_t>(text.size(), 16));
    return block;
}

Block16 filledBlock(std::uint8_t value)
{
    Block16 block;
    block.fill(value);
    return block;
}

std::string blockText(const Block16 &block)
{
    std::string text;
    for (std::uint8_t b : block) {
        // A block with no 0xFF yields all 16 bytes, zero bytes included.
        if (b == 0xFF)
            break;
        text.push_back(char(b));
    }
    return text;
}

Block64 nameBlock(const std::string &text)
{
    // Zero-filled, unlike pinBlock; text past 64 bytes is cut.
    Block64 block{};
    std::memcpy(block.data(), text.data(), std::min<std::size_t>(text.size(), 64));
    return block;
}

bool isDigits(const std::string &text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    // Empty text does not count as digits.
    return !text.empty();
}

// A short folder name: the device sockets live inside it, and socket paths are short.
TestEnvironment::TestEnvironment()
    : dir_(QDir::tempPath() + "/vsm-XXXXXX")
{
    QDir(dir_.path()).mkpath("devices");
    // These are process environment variables: they stay set after this object removes its folder.
    qputenv("VORLEN_DEVICE_DIR", QFile::encodeName(dir_.path() + "/devices"));
    // Built-in provisioning values for agent and emulator alike, never /etc.
    qputenv("VORLEN_PROVISIONING", QFile::encodeName(dir_.path() + "/provisioning.ini"));
}

ServerDatabase::ServerDatabase(const QString &path, std::uint32_t serverId, const std::string &serverPin,
                               const std::string &description)
    : path_(path)
    , serverPin_(pinBlock(serverPin))
{
    SoftRandom random;
    AuthServerRecord record{};
    record.id = serverId;
    // Key and generator state are fresh random bytes for each database; only the id, PIN and
    // description come from the caller.
    const auto key = random.generate(32);
    const auto state = random.generate(32);
    std::memcpy(record.key, key.data(), 32);
    std::memcpy(record.rnd_state, state.data(), 32);
    std::memcpy(record.pin, serverPin_.data(), 16);
    // record{} leaves the rest of the description zero; text past 64 bytes is cut.
    std::memcpy(record.description, description.data(), std::min<std::size_t>(description.size(), 64));
    SMDBManager db;
    db.open(path_);
    db.registerAuthServer(record);
}

std::array<std::uint8_t, 32> ServerDatabase::rndState() const
{
    SMDBManager db;
    db.open(path_);
    AuthServerRecord record{};
    // Reads the state as stored now, which the code under test may have advanced since
    // construction.
    db.readAuthServer(record);
    std::array<std::uint8_t, 32> state;
    std::memcpy(state.data(), record.rnd_state, 32);
    return state;
}

bool ServerDatabase::hasDevice(std::uint32_t id) const
{
    SMDBManager db;
    db.open(path_);
    return db.isDeviceRegistered(id);
}

int ServerDatabase::deviceCount() const
{
    SMDBManager db;
    db.open(path_);
    std::vector<RegisteredDevice> devices;
    db.registeredDevices(devices);
    return int(devices.size());
}

Block64 ServerDatabase::deviceDescription(std::uint32_t id) const
{
    SMDBManager db;
    db.open(path_);
    std::vector<RegisteredDevice> devices;
    db.registeredDevices(devices);
    for (const auto &d : devices)
        if (d.id == id) {
            Block64 block;
            std::memcpy(block.data(), d.description, 64);
            return block;
        }
    // An unregistered id gives an all-zero block.
    return Block64{};
}

} // namespace VorlenTest
