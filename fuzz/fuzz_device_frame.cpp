// Feeds arbitrary bytes to every parser of a received device frame: the frame head, the
// information record, a server-list entry and the protocol record's message.
#include "DeviceMessage.h"
#include "ProtocolRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::uint8_t> buffer(data, data + size);
    const DeviceMessage message = DeviceMessage::parse(buffer);
    if (message.hasData()) {
        // A parsed message never claims more than the buffer holds.
        if (message.data.size() + kFrameHeaderSize != buffer.size() || message.length > message.data.size())
            std::abort();
        if (message.data.size() >= DeviceInfoRecord::kSize) {
            const DeviceInfoRecord record = DeviceInfoRecord::fromBytes(message.data.data());
            const auto bytes = record.toBytes();
            if (DeviceInfoRecord::fromBytes(bytes.data()) != record)
                std::abort();
        }
        if (message.data.size() >= AuthServerEntry::kSize) {
            const AuthServerEntry entry = AuthServerEntry::fromBytes(message.data.data());
            const auto bytes = entry.toBytes();
            if (AuthServerEntry::fromBytes(bytes.data()) != entry)
                std::abort();
        }
        // Re-framing the announced data gives back the same head.
        const std::vector<std::uint8_t> announced(message.data.begin(), message.data.begin() + message.length);
        const std::vector<std::uint8_t> again = DeviceMessage::build(message.id, announced).serialize();
        if (again.size() != kFrameHeaderSize + message.length || again[0] != message.id)
            std::abort();
    }

    const std::uint8_t *payload = nullptr;
    std::size_t length = 0;
    if (Vorlen::Core::AuthenticationServer::protocolRecordMessage({data, size}, &payload, &length)) {
        if (payload < data || payload + length > data + size)
            std::abort();
    }
    return 0;
}
