#include "DeviceEventHandler.h"
#include "DeviceRequests.h"
#include "SystemCallLog.h"

#include <cerrno>

#include <sys/random.h>

namespace {

std::vector<std::uint8_t> systemRandom(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count, 0);
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t n = getrandom(bytes.data() + filled, count - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            logCallFailure("getrandom", "random bytes for a device", errno);
            break; // the rest stays zero: these bytes only seed the device's own mixing
        }
        filled += static_cast<std::size_t>(n);
    }
    return bytes;
}

} // namespace

DeviceEventHandler::DeviceEventHandler(std::shared_ptr<VorlenDeviceList> list, QObject *parent)
    : QObject(parent)
    , list_(std::move(list))
    , random_(systemRandom)
{
}

void DeviceEventHandler::setRandomSource(RandomSource source)
{
    random_ = source ? std::move(source) : RandomSource(systemRandom);
}

void DeviceEventHandler::handleArrival(const VorlenDevicePath &path)
{
    if (!list_)
        return;
    const VorlenDevicePath lower = toDevicePath(path);
    list_->add(lower, -1);
    const VorlenDeviceList::Info info = list_->info(lower);
    if (!info.isValid())
        return;
    if (info.profileByte == 0xFF && info.modeByte == 0xFF && info.status >= 2) {
        // An unconfigured device: switch it to working mode; it announces itself again.
        sendModeByte(lower, 1);
        return;
    }
    if (info.profileByte == 3 && info.status >= 2 && info.modeByte == 1) {
        std::vector<std::uint8_t> bytes = random_(32);
        sendRandomBytes(lower, bytes);
        std::fill(bytes.begin(), bytes.end(), 0);
        sendDateTime(lower);
        emit deviceConnected(lower);
    }
}

void DeviceEventHandler::handleRemoval(const VorlenDevicePath &path)
{
    const VorlenDevicePath lower = toDevicePath(path);
    // Receivers still find the record in the list.
    emit deviceDisconnected(lower);
    if (list_)
        list_->remove(lower);
}

void DeviceEventHandler::handlePresentDevices()
{
    if (!list_)
        return;
    for (const VorlenDeviceList::Info &info : list_->devices()) {
        if (info.modeByte == 0xFF && info.profileByte == 0xFF) {
            sendModeByte(info.path, 1);
        } else if (info.profileByte == 3) {
            sendDateTime(info.path);
            emit presentDevice(info);
        }
    }
}
