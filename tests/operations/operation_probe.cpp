// Runs the registration-side operations against a device model whose state lives in a
// file (saved atomically after every record it handles, as the emulator does) and the
// registration database, in an endless cycle, until it is killed: registration (confirmed,
// or cancelled and rolled back), PIN change, cancellation. With --die-after-record=n it
// kills itself right after the device handled record n of its first operation.
//
// Usage: operation_probe DB STATE NOTES SERVERPIN [--die-after-record=n]
#include "AuthServerManager.h"
#include "ModelChannel.h"
#include "OperationProbe.h"
#include "Provisioning.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

using namespace Vorlen::Core::AuthenticationServer;
using namespace OperationTest;
using Vorlen::Emulator::DeviceModel;

namespace {

// The model's channel that stores the device's state after each record it handled.
class PersistentChannel : public DeviceChannel {
public:
    PersistentChannel(DeviceModel &model, std::string stateFile, int dieAfterRecord)
        : inner_(model, "model#device")
        , model_(model)
        , stateFile_(std::move(stateFile))
        , dieAfterRecord_(dieAfterRecord)
    {
    }
    const std::string &path() const override { return inner_.path(); }
    bool sendRecord(std::span<const std::uint8_t> record) override
    {
        const bool sent = inner_.sendRecord(record);
        if (!saveModel(stateFile_, model_))
            std::abort();
        if (++records_ == dieAfterRecord_)
            std::raise(SIGKILL);
        return sent;
    }
    bool receiveRecord(std::size_t expected, SecretBytes &record) override
    {
        return inner_.receiveRecord(expected, record);
    }
    std::optional<std::uint32_t> readSerialNumber() override { return inner_.readSerialNumber(); }
    bool sendDate() override { return inner_.sendDate(); }

private:
    ModelChannel inner_;
    DeviceModel &model_;
    std::string stateFile_;
    int dieAfterRecord_;
    int records_ = 0;
};

PinBlock filled(std::uint8_t value)
{
    PinBlock block;
    block.fill(value);
    return block;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const std::string db = argv[1], stateFile = argv[2], notesFile = argv[3];
    PinBlock serverPin = filled(0xFF);
    std::memcpy(serverPin.data(), argv[4], std::min<std::size_t>(std::strlen(argv[4]), 16));
    int dieAfterRecord = -1;
    if (argc > 5 && std::strncmp(argv[5], "--die-after-record=", 19) == 0)
        dieAfterRecord = std::atoi(argv[5] + 19);

    DeviceModel model({}, Vorlen::Platform::defaultProvisioning());
    if (!loadModel(stateFile, model))
        return 3;
    AuthServerManager manager(db);
    for (unsigned cycle = 0;; ++cycle) {
        UserNotes notes = loadNotes(notesFile);
        PersistentChannel channel(model, stateFile, cycle == 0 ? dieAfterRecord : -1);
        if (model.state() == DeviceModel::StateNotRegistered) {
            RegistrationParams p;
            p.deviceId = model.serial();
            p.devicePin = filled(0xFF);
            p.serverPin = serverPin;
            p.description[0] = 'p';
            p.time = RegistrationTime::now();
            const auto outcome = manager.primaryRegistration(channel, p);
            if (!outcome.ok())
                continue;
            if (cycle % 3 == 2) { // the user cancels the confirmation
                manager.markRollback(*manager.pendingOperation(model.serial()));
                CodeParams r{model.serial(), serverPin, outcome.output.registrationCode, RegistrationTime::now()};
                PersistentChannel rollback(model, stateFile, -1);
                manager.resetRegistration(rollback, r);
                continue;
            }
            notes.code = outcome.output.registrationCode;
            notes.pin = outcome.output.devicePin;
            if (!saveNotes(notesFile, notes))
                return 4;
            manager.confirmPending(model.serial());
        } else if (cycle % 2 == 0) {
            PinChangeParams p;
            p.deviceId = model.serial();
            p.x = notes.pin;
            p.newPin = filled(0xFF);
            p.serverPin = serverPin;
            p.time = RegistrationTime::now();
            const auto outcome = manager.changePin(channel, p);
            if (!outcome.ok())
                continue;
            notes.pin = outcome.output;
            if (!saveNotes(notesFile, notes))
                return 4;
            manager.confirmPendingPin(model.serial());
        } else {
            manager.resetRegistration(channel, CodeParams{model.serial(), serverPin, notes.code, RegistrationTime::now()});
        }
    }
}
