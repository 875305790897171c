#include "GostMultiDigest.h"

#include "GostFileDigest.h"
#include "GostHash.h"
#include "GostLanes.h"
#include "GostStep.h"
#include "GostWipe.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <unistd.h>

namespace Vorlen::Core::AuthenticationServer {

using namespace GostStep;

namespace {

// Read buffer of one file in progress: with eight files per thread, 256 KiB per thread, so
// that the buffers stay in the core's second-level cache between the read and the steps.
constexpr std::size_t ChunkSize = 32 * 1024;
// Blocks summed and stepped at a time: the sum's pass leaves them in the first-level cache
// for the steps.
constexpr std::size_t BatchBlocks = 32;
constexpr int MaxFiles = 8;

// One file in progress.
struct Slot {
    std::size_t id = 0;
    int fd = -1;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t have = 0; // bytes in buffer
    std::size_t pos = 0;  // bytes of buffer already hashed
    bool eof = false;
    Value256 h{}, sigma{};
    std::uint64_t length = 0; // bytes hashed

    bool active() const { return fd >= 0; }
    std::size_t available() const { return have - pos; }

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// Opens the feed's next readable file into the slot; files that cannot be opened are
// reported at once. False when the feed has nothing left.
bool openNext(const GostDigestFeed &feed, Slot &slot)
{
    std::size_t id = 0;
    std::string path;
    while (feed.next(id, path)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            feed.done(id, {});
            continue;
        }
        (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); // a hint only
        slot.id = id;
        slot.fd = fd;
        slot.have = slot.pos = 0;
        slot.eof = false;
        slot.h = slot.sigma = Value256{};
        slot.length = 0;
        return true;
    }
    return false;
}

// Tops the buffer up to at least one block unless the file has ended; false on a read error.
bool refill(Slot &slot)
{
    if (slot.available() >= 32 || slot.eof)
        return true;
    std::memmove(slot.buffer.get(), slot.buffer.get() + slot.pos, slot.available());
    slot.have -= slot.pos;
    slot.pos = 0;
    while (slot.have < ChunkSize) {
        const ssize_t got = ::read(slot.fd, slot.buffer.get() + slot.have, ChunkSize - slot.have);
        if (got == 0) {
            slot.eof = true;
            return true;
        }
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        slot.have += static_cast<std::size_t>(got);
    }
    return true;
}

// The file has ended: the partial last block, the length and the sum, as gostHashFinal does.
std::string finish(Slot &slot)
{
    GostHashContext ctx;
    gostHashInit(ctx, FileDigestSboxes);
    store256(ctx.h, slot.h);
    store256(ctx.sigma, slot.sigma);
    ctx.length = slot.length;
    gostHashUpdate(ctx, slot.buffer.get() + slot.pos, slot.available());
    std::uint8_t digest[GostDigestSize];
    gostHashFinal(ctx, digest);
    gostHashWipe(ctx);
    return digestText(digest);
}

// `blocks` steps of one file on its own: the kernel's one-file steps where it has them,
// else the one-message hash.
void stepAlone(GostLanes::StepOne stepOne, const GostLanes::NibbleTables &tables, Slot &s, std::size_t blocks)
{
    const std::uint8_t *p = s.buffer.get() + s.pos;
    if (stepOne) {
        std::uint64_t h[4] = {s.h.w0, s.h.w1, s.h.w2, s.h.w3};
        std::uint64_t sigma[4] = {s.sigma.w0, s.sigma.w1, s.sigma.w2, s.sigma.w3};
        GostLanes::absorbOne(stepOne, tables, h, sigma, p, blocks);
        s.h = {h[0], h[1], h[2], h[3]};
        s.sigma = {sigma[0], sigma[1], sigma[2], sigma[3]};
        gostWipe(h, sizeof h);
    } else {
        GostHashContext ctx;
        gostHashInit(ctx, FileDigestSboxes);
        store256(ctx.h, s.h);
        store256(ctx.sigma, s.sigma);
        gostHashUpdate(ctx, p, 32 * blocks);
        s.h = load256(ctx.h);
        s.sigma = load256(ctx.sigma);
        gostHashWipe(ctx);
    }
    s.pos += 32 * blocks;
    s.length += 32 * blocks;
}

// The kernel's whole-step functions for four and for eight files side by side.
struct StepFunctions {
    GostLanes::StepFiles four = nullptr;
    GostLanes::StepFilesPair eight = nullptr;
};

// `blocks` steps of every slot in `files` (at most eight) with a kernel's whole-step
// functions: eight slots' worth where the kernel has them and more than four files are in
// progress, four otherwise. A free slot repeats the first file's work.
void stepVector(const StepFunctions &steps, const GostLanes::NibbleTables &tables, Slot *const files[], int count,
                std::size_t blocks, GostLanes::Blocks &lanes)
{
    const int width = count > 4 && steps.eight ? 8 : 4;
    std::uint64_t h[MaxFiles][4];
    const std::uint8_t *data[MaxFiles];
    for (int f = 0; f < width; ++f) {
        const Slot &s = *files[f < count ? f : 0];
        h[f][0] = s.h.w0, h[f][1] = s.h.w1, h[f][2] = s.h.w2, h[f][3] = s.h.w3;
        data[f] = s.buffer.get() + s.pos;
    }
    for (std::size_t done = 0; done < blocks;) {
        const std::size_t batch = std::min(BatchBlocks, blocks - done);
        for (int f = 0; f < count; ++f) {
            Slot &s = *files[f];
            for (std::size_t b = 0; b < batch; ++b)
                s.sigma = add256(s.sigma, load256(data[f] + 32 * b));
        }
        if (width == 8)
            steps.eight(tables, h, data, batch);
        else
            steps.four(tables, h, data, batch, lanes);
        for (int f = 0; f < width; ++f)
            data[f] += 32 * batch;
        done += batch;
    }
    for (int f = 0; f < count; ++f) {
        Slot &s = *files[f];
        s.h = {h[f][0], h[f][1], h[f][2], h[f][3]};
        s.pos += 32 * blocks;
        s.length += 32 * blocks;
    }
    gostWipe(h, sizeof h);
}

} // namespace

void digestFiles(const GostDigestFeed &feed)
{
    digestFiles(feed, gostDigestKernel());
}

void digestFiles(const GostDigestFeed &feed, GostDigestKernel kernel)
{
    if (!gostDigestKernelSupported(kernel))
        kernel = GostDigestKernel::Scalar;
    const StepFunctions steps{GostLanes::stepFilesFunction(kernel), GostLanes::stepFilesPairFunction(kernel)};
    const GostLanes::StepOne stepOne = GostLanes::stepOneFunction(kernel);
    const int width = GostLanes::filesSideBySide(kernel);
    static const GostLanes::NibbleTables tables = GostLanes::nibbleTables(FileDigestSboxes);

    Slot slots[MaxFiles];
    for (int i = 0; i < width; ++i) {
        slots[i].buffer.reset(new (std::nothrow) std::uint8_t[ChunkSize]);
        if (!slots[i].buffer) {
            // No room for the buffers: one file after another, as far as memory allows.
            std::size_t id = 0;
            std::string path;
            while (!(feed.cancelled && feed.cancelled()) && feed.next(id, path))
                feed.done(id, fileDigestText(path));
            return;
        }
    }
    GostLanes::Blocks lanes{};
    bool fed = true; // the feed may still have files
    for (;;) {
        if (feed.cancelled && feed.cancelled())
            break;
        Slot *ready[MaxFiles];
        int count = 0;
        for (int i = 0; i < width; ++i) {
            Slot &s = slots[i];
            while (fed || s.active()) {
                if (!s.active() && !(fed = openNext(feed, s)))
                    break;
                if (!refill(s)) {
                    s.close();
                    feed.done(s.id, {});
                } else if (s.available() < 32) {
                    std::string text = finish(s);
                    s.close();
                    feed.done(s.id, std::move(text));
                } else {
                    ready[count++] = &s;
                    break;
                }
            }
        }
        if (count == 0)
            break;
        std::size_t blocks = ready[0]->available() / 32;
        for (int f = 1; f < count; ++f)
            blocks = std::min(blocks, ready[f]->available() / 32);
        // One file alone (always so on the scalar kernel, whose width is one file) takes the
        // kernel's one-file steps, or the one-message hash on the scalar kernel: a whole-step
        // call would be mostly empty lanes.
        if (count == 1 || !steps.four)
            stepAlone(stepOne, tables, *ready[0], blocks);
        else
            stepVector(steps, tables, ready, count, blocks, lanes);
    }
    for (Slot &s : slots) {
        s.close();
        if (s.buffer)
            gostWipe(s.buffer.get(), ChunkSize);
    }
    gostWipe(&lanes, sizeof lanes);
}

std::vector<std::string> digestFileList(const std::vector<std::string> &paths, GostDigestKernel kernel)
{
    std::vector<std::string> texts(paths.size());
    std::size_t next = 0;
    GostDigestFeed feed;
    feed.next = [&](std::size_t &id, std::string &path) {
        if (next == paths.size())
            return false;
        id = next;
        path = paths[next++];
        return true;
    };
    feed.done = [&](std::size_t id, std::string text) { texts[id] = std::move(text); };
    digestFiles(feed, kernel);
    return texts;
}

} // namespace Vorlen::Core::AuthenticationServer
