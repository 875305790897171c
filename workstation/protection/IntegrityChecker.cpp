#include "IntegrityChecker.h"

#include "GostMultiDigest.h"
#include "IntegrityPaths.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

enum class Presence { Absent, Present, Unknown };

// Whether something exists at the path; Unknown when the test itself fails (no access to
// a folder on the way, for example), which is not the same as absent.
Presence presence(const std::string &path, std::filesystem::file_status *status = nullptr)
{
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    if (status)
        *status = st;
    if (st.type() == std::filesystem::file_type::not_found)
        return Presence::Absent;
    return ec ? Presence::Unknown : Presence::Present;
}

// One line of the settings file without its line end ("\n" or "\r\n").
bool readLine(std::istream &in, std::string &line)
{
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

} // namespace

// One listed entry: its result when known without reading the file, otherwise the path to
// digest and, once digested, the text (empty when the file could not be read).
struct IntegrityChecker::Entry {
    std::string key, value;
    std::optional<int> code; // decided without a digest
    std::string path;        // to digest when code is empty
    std::string digest;
    bool digested = false;
};

IntegrityChecker::IntegrityChecker(const std::string &configPath, unsigned threads)
    : configPath_(configPath)
    , threads_(threads)
{
}

void IntegrityChecker::check(const std::string &programFolder, const std::function<bool()> &cancelled)
{
    if (presence(programFolder) != Presence::Present) {
        results_.append({programFolder, IntegrityFolderNotFound});
        return;
    }
    if (presence(configPath_) != Presence::Present) {
        results_.append({configPath_, IntegrityNotFound});
        return;
    }

    std::vector<Entry> entries;
    std::ifstream in(configPath_, std::ios::binary);
    std::string line;
    bool inSection = false;
    while (readLine(in, line)) {
        if (!inSection) {
            inSection = line == "[hash]";
            continue;
        }
        if (line.empty())
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || line.front() == '[') {
            // The section ends here; this line may open a further "[hash]" section itself.
            inSection = line == "[hash]";
            continue;
        }
        entries.push_back(classify(line.substr(0, eq), line.substr(eq + 1), programFolder));
    }

    digestAll(entries, cancelled);

    for (const Entry &e : entries) {
        if (e.code) {
            results_.append({e.key, *e.code});
            continue;
        }
        if (!e.digested)
            return; // cancelled before this file was done
        if (e.digest.empty())
            results_.append({e.key, IntegrityUnreadable});
        else if (!e.value.empty()) // no reference value: not checked, not reported
            results_.append({e.key, e.value == e.digest ? IntegrityMatch : IntegrityMismatch});
    }
}

IntegrityChecker::Entry IntegrityChecker::classify(const std::string &key, const std::string &value,
                                                   const std::string &programFolder)
{
    Entry entry{key, value, std::nullopt, {}, {}, false};
    const IntegrityPath target = resolveIntegrityKey(key, programFolder);
    std::filesystem::file_status status;
    const Presence present = target.path.empty() ? Presence::Absent : presence(target.path, &status);
    if (present == Presence::Absent) {
        entry.code = IntegrityNotFound;
    } else if (present == Presence::Unknown || !target.contained
               || status.type() != std::filesystem::file_type::regular) {
        // Only regular files inside their base folder are read: a key climbing out of it, a
        // folder, a device or a pipe (which could block the check forever) is reported as
        // not computable, as is a path whose existence cannot be tested.
        entry.code = IntegrityUnreadable;
    } else {
        entry.path = target.path;
    }
    return entry;
}

void IntegrityChecker::digestAll(std::vector<Entry> &entries, const std::function<bool()> &cancelled) const
{
    using namespace Vorlen::Core::AuthenticationServer;
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].code)
            pending.push_back(i);
    }
    if (pending.empty())
        return;

    // Files are handed out in list order; each thread keeps several in progress.
    std::mutex mutex;
    std::size_t nextPending = 0;
    std::atomic<bool> stop{false};
    GostDigestFeed feed;
    feed.next = [&](std::size_t &id, std::string &path) {
        const std::lock_guard lock(mutex);
        if (nextPending == pending.size())
            return false;
        id = pending[nextPending++];
        path = entries[id].path;
        return true;
    };
    feed.done = [&](std::size_t id, std::string text) {
        const std::lock_guard lock(mutex);
        entries[id].digest = std::move(text);
        entries[id].digested = true;
    };
    feed.cancelled = [&] {
        if (stop.load(std::memory_order_relaxed))
            return true;
        if (!cancelled)
            return false;
        const std::lock_guard lock(mutex); // the caller's function need not be thread-safe
        if (cancelled())
            stop.store(true, std::memory_order_relaxed);
        return stop.load(std::memory_order_relaxed);
    };

    unsigned threads = threads_ != 0 ? threads_ : std::max(1u, std::thread::hardware_concurrency());
    // Every thread should get a full set of files side by side.
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, (pending.size() + 3) / 4));
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t) {
        try {
            pool.emplace_back([&feed] { digestFiles(feed); });
        } catch (const std::system_error &) {
            break; // no more threads to be had: the ones running share the work
        }
    }
    digestFiles(feed); // this thread is one of the pool
    for (std::thread &thread : pool)
        thread.join();
}
