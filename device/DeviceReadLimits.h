// Limits of the reads of one device outside the protocol runs (arrival, information), so
// that no device can hold its reader for long, and the exchange under them.
#pragma once

#include "VorlenDevice.h"

#include <atomic>
#include <chrono>
#include <string>

struct DeviceReadLimits {
    int reportTimeoutMs = kReportTimeoutMs; // per 64-byte report
    // Server-list entries are requested only while less than this has passed since the
    // read began; the rest of the list is then filled with default entries.
    std::chrono::milliseconds entryBudget{30000};
    // Set by the owner to end the read early (the remaining requests are not sent).
    const std::atomic<bool> *cancelled = nullptr;

    bool isCancelled() const { return cancelled && cancelled->load(); }
};

// One service request over a device opened for it with the read's report deadline;
// `fallback` when the read was cancelled or the device cannot be opened. The device is
// closed on every path by its destructor.
template <typename Result, typename Request>
Result requestWithin(const DeviceReadLimits &limits, const std::string &path, Result fallback, Request request)
{
    if (limits.isCancelled())
        return fallback;
    VorlenDevice device(path);
    device.setReportTimeout(limits.reportTimeoutMs);
    if (!device.open(DeviceReadWrite))
        return fallback;
    return request(device);
}
