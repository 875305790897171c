/*
 * Implements a DeviceChannel by handing each frame straight to an in-process DeviceModel, with the
 * faults from ChannelFaults applied in sendRecord. The answer to a sent record is held in answer_
 * until the next receiveRecord takes it, so a receive must follow its send. Every exchange that
 * got no answer is counted in deadlinesWaited_. modelOpener builds these channels on demand and
 * turns two reserved paths into open failures.
 */
#include "ModelChannel.h"

#include "CryptoProtocolPrimitives.h"

#include <algorithm>
#include <ctime>

using Vorlen::Core::AuthenticationServer::ChannelOpener;
using Vorlen::Core::AuthenticationServer::DeviceChannel;
using Vorlen::Core::AuthenticationServer::SecretBytes;

namespace OperationTest {

namespace {
constexpr std::uint8_t kRequestInfo = 23;
constexpr std::uint8_t kInfo = 24;
constexpr std::uint8_t kSendDate = 21;
} // namespace

ModelChannel::ModelChannel(Vorlen::Emulator::DeviceModel &model, std::string path, ChannelFaults faults)
    : model_(model)
    , path_(std::move(path))
    , faults_(faults)
{
}

std::vector<std::uint8_t> ModelChannel::request(const std::vector<std::uint8_t> &frame)
{
    // A silent channel never reaches the model, so the device state never changes and every caller
    // sees an empty answer.
    if (faults_.silent)
        return {};
    return model_.handleFrame(frame);
}

bool ModelChannel::sendRecord(std::span<const std::uint8_t> record)
{
    // A value of -1 disables this check. With 2, records 1 and 2 go through and every later call
    // returns false without being counted.
    if (faults_.unplugAfterRecords >= 0 && recordsSent_ >= faults_.unplugAfterRecords)
        return false;
    // The value is compared with the 1-based number of the record about to go out. With 2, the
    // first call is sent and the second throws before the model sees it.
    if (faults_.crashBeforeRecord == recordsSent_ + 1)
        throw ProgramCrash{};
    ++recordsSent_;
    answer_ = request(std::vector<std::uint8_t>(record.begin(), record.end()));
    // The model has already acted on this record; only its reply is dropped. With 3, records 1 and
    // 2 are answered and record 3 onward are not. Values of 0 or less disable this.
    if (faults_.answersLostFrom > 0 && recordsSent_ >= faults_.answersLostFrom)
        answer_.clear();
    return true;
}

bool ModelChannel::receiveRecord(std::size_t expected, SecretBytes &record)
{
    if (answer_.empty()) {
        ++deadlinesWaited_;
        return false; // the deadline passes without an answer
    }
    // The answer is truncated to expected. A shorter answer gives a shorter record, for example 20
    // bytes when 32 were expected.
    const std::size_t n = std::min(expected, answer_.size());
    record.assign(answer_.begin(), answer_.begin() + static_cast<std::ptrdiff_t>(n));
    // Clearing makes each answer readable once. A second receive without a send counts as a missed
    // deadline.
    answer_.clear();
    return true;
}

std::optional<std::uint32_t> ModelChannel::readSerialNumber()
{
    const std::vector<std::uint8_t> answer = request({kRequestInfo, 0, 0});
    if (answer.empty())
        ++deadlinesWaited_;
    // The answer needs 3 header bytes plus a 4-byte serial, read at offset 3 with getU32's byte
    // order.
    if (answer.size() < 3 + 4 || answer[0] != kInfo)
        return std::nullopt;
    return Vorlen::Core::AuthenticationServer::getU32(answer.data() + 3);
}

bool ModelChannel::sendDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // The seven fields are sent as 2 bytes each, low byte first. That gives 14 bytes, which
    // matches the length byte in the frame header.
    const int fields[7] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday};
    std::vector<std::uint8_t> frame{kSendDate, 14, 0};
    for (int v : fields) {
        frame.push_back(std::uint8_t(v & 0xFF));
        frame.push_back(std::uint8_t(v >> 8));
    }
    // Any non-empty answer counts as success; its content is not checked.
    if (!request(frame).empty())
        return true;
    ++deadlinesWaited_;
    return false;
}

ChannelOpener modelOpener(Vorlen::Emulator::DeviceModel &model, ChannelFaults faults)
{
    // The model is captured by reference, so it must outlive the opener and every channel it
    // makes. The faults are copied, so each channel starts its own record count at 0.
    return [&model, faults](const std::string &path, bool &busy) -> std::unique_ptr<DeviceChannel> {
        if (path == "absent")
            return nullptr;
        if (path == "busy") {
            // Only the busy case sets the flag; for "absent" the caller's flag is left as it was.
            busy = true;
            return nullptr;
        }
        return std::make_unique<ModelChannel>(model, path, faults);
    };
}

} // namespace OperationTest
