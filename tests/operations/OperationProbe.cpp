/*
 * File helpers for the crash probe and its test. replaceFile writes bytes through a temporary
 * sibling file, fsync and rename, so a reader sees either the old or the new content whole.
 * readFile reads a complete file. The notes and model save/load pairs are built on these two
 * helpers.
 */
#include "OperationProbe.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace OperationTest {

bool replaceFile(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    // The temporary file sits next to the target, so the rename stays on one filesystem. O_TRUNC
    // clears any leftover temporary file from a killed run.
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    bool ok = true;
    // write may take fewer bytes than asked, so the loop resumes at done. EINTR is retried, and a
    // zero return ends the loop as a failure so it cannot spin.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += std::size_t(n);
    }
    // The data is synced before the rename makes the name point at it. close runs even after a
    // failed step, so the descriptor is always released.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok && ::rename(temp.c_str(), path.c_str()) == 0;
}

std::optional<std::vector<std::uint8_t>> readFile(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[4096];
    std::size_t n = 0;
    // The file is read in 4 KiB chunks until fread returns 0. ferror then tells a read error apart
    // from end of file.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return std::nullopt;
    return bytes;
}

bool saveNotes(const std::string &path, const UserNotes &notes)
{
    // The layout is the code followed by the PIN; loadNotes accepts only exactly 32 bytes, taking
    // the first 16 as the code.
    std::vector<std::uint8_t> bytes(notes.code.begin(), notes.code.end());
    bytes.insert(bytes.end(), notes.pin.begin(), notes.pin.end());
    return replaceFile(path, bytes);
}

UserNotes loadNotes(const std::string &path)
{
    UserNotes notes;
    const auto bytes = readFile(path);
    // A missing, unreadable or wrongly sized file gives default-constructed notes with no error
    // reported.
    if (bytes && bytes->size() == 32) {
        std::copy(bytes->begin(), bytes->begin() + 16, notes.code.begin());
        std::copy(bytes->begin() + 16, bytes->end(), notes.pin.begin());
    }
    return notes;
}

bool saveModel(const std::string &path, const Vorlen::Emulator::DeviceModel &model)
{
    return replaceFile(path, model.saveState());
}

bool loadModel(const std::string &path, Vorlen::Emulator::DeviceModel &model)
{
    const auto bytes = readFile(path);
    // Returns false when the file cannot be read or when the model rejects the bytes.
    return bytes && model.restoreState(*bytes);
}

} // namespace OperationTest
