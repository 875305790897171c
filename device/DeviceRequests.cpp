/*
 * Sends the service requests that lie outside the protocol and turns each answer into a value or
 * that request's default. Each device form builds a DeviceMessage and passes it to exchange, which
 * sends the serialized frame and receives an answer buffer of a fixed size. The form then parses
 * the buffer and checks the message id or the data before decoding. Each path form wraps its
 * device form in overOwnDevice, which opens a device for that one exchange and closes it
 * afterwards.
 */
#include "DeviceRequests.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kInfoAnswerSize = kFrameHeaderSize + DeviceInfoRecord::kSize; // 210
constexpr std::size_t kEntryAnswerSize = kFrameHeaderSize + AuthServerEntry::kSize; // 71
constexpr std::size_t kShortAnswerSize = 8;

// One exchange over an open device: send the message, receive up to answerSize bytes.
// With `exact`, both transfers must move exactly the frame's and the answer's size.
bool exchange(VorlenDevice &device, const DeviceMessage &request, std::size_t answerSize, bool exact,
              std::vector<std::uint8_t> &answer)
{
    // A closed device fails here before anything is sent, so each device form returns its default.
    if (!device.isOpen())
        return false;
    const std::vector<std::uint8_t> frame = request.serialize();
    std::size_t sent = 0;
    // Without `exact`, a short transfer still counts as success. receive resets the buffer to
    // answerSize zero bytes, so bytes that did not arrive read as zero, and the parse and the
    // callers' checks decide.
    if (!device.send(frame, 0, &sent) || (exact && sent != frame.size()))
        return false;
    std::size_t received = 0;
    // Reading stops at the frame end announced by the first report, at length + 3 bytes. With
    // `exact` and answerSize 71, an announced length below 68 leaves fewer bytes received and
    // fails.
    if (!device.receive(answer, answerSize, &received) || (exact && received != answerSize))
        return false;
    return true;
}

// Runs `request` over a device opened for this one exchange; `fallback` when it cannot be
// opened. The device is closed on every path by its destructor.
template <typename Result, typename Request>
Result overOwnDevice(const std::string &path, Result fallback, Request request)
{
    VorlenDevice device(path);
    if (!device.open(DeviceReadWrite))
        return fallback;
    Result result = request(device);
    device.close();
    return result;
}

DeviceAnswer shortAnswer(VorlenDevice &device, const DeviceMessage &request)
{
    std::vector<std::uint8_t> answer;
    if (!exchange(device, request, kShortAnswerSize, false, answer))
        return {};
    const DeviceMessage message = DeviceMessage::parse(answer);
    if (!message.hasData())
        return {};
    // The answer's data runs to the end of the 8-byte buffer: always 5 bytes here.
    const auto &d = message.data;
    // Data bytes 0 to 3 form a little-endian value and byte 4 comes separately. For example, 01 02
    // 00 00 05 gives {513, 5}.
    return {std::uint32_t(d[0]) | std::uint32_t(d[1]) << 8 | std::uint32_t(d[2]) << 16 | std::uint32_t(d[3]) << 24, d[4]};
}

} // namespace

DeviceInfoRecord requestDeviceInfo(VorlenDevice &device)
{
    std::vector<std::uint8_t> answer;
    // This request carries no data. Without `exact`, a shorter answer is still parsed; the id and
    // size check below rejects it.
    if (!exchange(device, DeviceMessage::build(MsgRequestDeviceInfo, nullptr, 0), kInfoAnswerSize, false, answer))
        return {};
    const DeviceMessage message = DeviceMessage::parse(answer);
    if (message.id != MsgDeviceInfo || message.data.size() < DeviceInfoRecord::kSize)
        return {};
    return DeviceInfoRecord::fromBytes(message.data.data());
}

DeviceInfoRecord requestDeviceInfo(const std::string &path)
{
    return overOwnDevice(path, DeviceInfoRecord{}, [](VorlenDevice &d) { return requestDeviceInfo(d); });
}

AuthServerEntry requestAuthServerEntry(VorlenDevice &device, std::uint32_t index)
{
    // A failed read and a default entry look the same here; readAuthServerEntry tells them apart.
    return readAuthServerEntry(device, index).value_or(AuthServerEntry{});
}

std::optional<AuthServerEntry> readAuthServerEntry(VorlenDevice &device, std::uint32_t index)
{
    // The index goes out little-endian. For example, 300 (0x12C) becomes 2C 01 00 00.
    const std::uint8_t data[4] = {static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8),
                                  static_cast<std::uint8_t>(index >> 16), static_cast<std::uint8_t>(index >> 24)};
    std::vector<std::uint8_t> answer;
    // An entry answer must arrive whole: both transfers must move their exact size.
    if (!exchange(device, DeviceMessage::build(MsgRequestAuthServerEntry, data, sizeof data), kEntryAnswerSize, true, answer))
        return std::nullopt;
    const DeviceMessage message = DeviceMessage::parse(answer);
    if (message.id != MsgAuthServerEntry || message.data.size() < AuthServerEntry::kSize)
        return std::nullopt;
    return AuthServerEntry::fromBytes(message.data.data());
}

AuthServerEntry requestAuthServerEntry(const std::string &path, std::uint32_t index)
{
    return readAuthServerEntry(path, index).value_or(AuthServerEntry{});
}

std::optional<AuthServerEntry> readAuthServerEntry(const std::string &path, std::uint32_t index)
{
    return overOwnDevice(path, std::optional<AuthServerEntry>(),
                         [index](VorlenDevice &d) { return readAuthServerEntry(d, index); });
}

DeviceAnswer sendRandomBytes(VorlenDevice &device, const std::vector<std::uint8_t> &bytes)
{
    // The zeroed buffer pads short input and the copy truncates long input. 20 bytes leave 12
    // trailing zeros, and 40 bytes keep only the first 32.
    std::uint8_t data[32] = {};
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), sizeof data), data);
    const DeviceAnswer answer = shortAnswer(device, DeviceMessage::build(MsgSendRandomBytes, data, sizeof data));
    // The copy is wiped after the exchange, whether it succeeded or not.
    explicit_bzero(data, sizeof data);
    return answer;
}

DeviceAnswer sendRandomBytes(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    return overOwnDevice(path, DeviceAnswer{}, [&bytes](VorlenDevice &d) { return sendRandomBytes(d, bytes); });
}

DeviceAnswer sendDateTime(VorlenDevice &device, const std::tm &localTime)
{
    const auto data = dateTimeData(localTime);
    return shortAnswer(device, DeviceMessage::build(MsgSendDateTime, data.data(), data.size()));
}

DeviceAnswer sendDateTime(VorlenDevice &device)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the local time cannot be computed, nothing is sent.
    if (localtime_r(&now, &local) == nullptr)
        return {};
    return sendDateTime(device, local);
}

DeviceAnswer sendDateTime(const std::string &path)
{
    return overOwnDevice(path, DeviceAnswer{}, [](VorlenDevice &d) { return sendDateTime(d); });
}

std::uint8_t sendModeByte(VorlenDevice &device, std::uint8_t value)
{
    std::vector<std::uint8_t> answer;
    // The full 8 bytes must come back, so the first report must announce a length of at least 5.
    if (!exchange(device, DeviceMessage::build(MsgSendModeByte, &value, 1), kShortAnswerSize, true, answer))
        return 0xFF;
    const DeviceMessage message = DeviceMessage::parse(answer);
    // 0xFF stands both for a failed exchange and for an answer without data.
    return message.hasData() ? message.data[0] : 0xFF;
}

std::uint8_t sendModeByte(const std::string &path, std::uint8_t value)
{
    return overOwnDevice(path, std::uint8_t(0xFF), [value](VorlenDevice &d) { return sendModeByte(d, value); });
}
