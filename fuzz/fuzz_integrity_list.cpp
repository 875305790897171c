// Feeds arbitrary settings-file contents to the integrity check. The program folder is an
// empty private folder, so listed keys resolve to files that are absent, outside the folder
// or the settings file itself (a key naming it is read and digested).
#include "IntegrityChecker.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct Folder {
    std::string program;
    std::string config;

    Folder()
    {
        char pattern[] = "/tmp/vorlen-fuzz-integrity.XXXXXX";
        const char *made = ::mkdtemp(pattern);
        if (!made)
            std::abort();
        program = std::string(made) + "/program";
        std::filesystem::create_directory(program);
        config = program + "/agent.ini";
    }
    ~Folder() { std::filesystem::remove_all(std::filesystem::path(program).parent_path()); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Folder folder;
    {
        std::ofstream out(folder.config, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    IntegrityChecker checker(folder.config);
    checker.check(folder.program);
    for (const IntegrityResult &result : checker.results()) {
        if (result.code < IntegrityMatch || result.code > IntegrityUnreadable)
            std::abort();
    }
    return 0;
}
