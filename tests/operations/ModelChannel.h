// A device channel over an in-process device model: the operations run against the same
// device behaviour as the emulator's, without sockets, processes or waits. Faults: a
// device that stops answering, or one pulled out after a number of records.
#pragma once

#include "DeviceChannel.h"
#include "DeviceModel.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace OperationTest {

struct ChannelFaults {
    bool silent = false;        // every request goes unanswered
    int unplugAfterRecords = -1; // the device is gone after this many protocol records sent
    int answersLostFrom = -1;    // the device acts on record n (1-based) and later ones, but their answers are lost
    int crashBeforeRecord = -1;  // sending record n (1-based) throws ProgramCrash: the run stops dead there
};

// Thrown by the channel to stop a run at a given moment as a crash would: nothing of the
// run's own failure handling runs after it (it is no OperationError).
struct ProgramCrash {};

class ModelChannel : public Vorlen::Core::AuthenticationServer::DeviceChannel {
public:
    ModelChannel(Vorlen::Emulator::DeviceModel &model, std::string path, ChannelFaults faults = {});

    const std::string &path() const override { return path_; }
    bool sendRecord(std::span<const std::uint8_t> record) override;
    bool receiveRecord(std::size_t expected, Vorlen::Core::AuthenticationServer::SecretBytes &record) override;
    std::optional<std::uint32_t> readSerialNumber() override;
    bool sendDate() override;

    // Exchanges that went unanswered: each one costs a real device a whole report deadline.
    int deadlinesWaited() const { return deadlinesWaited_; }

private:
    std::vector<std::uint8_t> request(const std::vector<std::uint8_t> &frame);

    Vorlen::Emulator::DeviceModel &model_;
    std::string path_;
    ChannelFaults faults_;
    int recordsSent_ = 0;
    std::vector<std::uint8_t> answer_;
    int deadlinesWaited_ = 0;
};

// An opener for the workers and operations: every path names the one model, with the faults
// given; the path "absent" cannot be opened, the path "busy" is held by another program.
Vorlen::Core::AuthenticationServer::ChannelOpener modelOpener(Vorlen::Emulator::DeviceModel &model,
                                                              ChannelFaults faults = {});

} // namespace OperationTest
