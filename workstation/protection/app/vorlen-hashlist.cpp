// vorlen-hashlist: prints "key=checksum" lines for the "[hash]" section of config.ini.
//
//   vorlen-hashlist [--section] <program-folder> <key>...
//
// Each key is written as the integrity control reads it: a path appended to the program
// folder ("/bin/vorlen-agent") or one starting with "%DRIVER%" for the system's drivers
// folder. The checksum is the same file digest text the control compares with. With
// --section the lines are preceded by the "[hash]" header. Keys that cannot be checksummed
// are reported on stderr and give exit code 1; the other lines are still printed.
#include "GostFileDigest.h"
#include "IntegrityPaths.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

int usage()
{
    std::fputs("usage: vorlen-hashlist [--section] <program-folder> <key>...\n", stderr);
    return 2;
}

bool isRegularFile(const std::string &path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

int main(int argc, char **argv)
{
    int arg = 1;
    bool section = false;
    if (arg < argc && std::strcmp(argv[arg], "--section") == 0) {
        section = true;
        ++arg;
    }
    if (argc - arg < 2)
        return usage();
    const std::string programFolder = argv[arg++];

    if (section)
        std::puts("[hash]");
    int status = 0;
    for (; arg < argc; ++arg) {
        const std::string key = argv[arg];
        const IntegrityPath target = resolveIntegrityKey(key, programFolder);
        if (key.empty() || key.find('=') != std::string::npos || key.front() == '[') {
            std::fprintf(stderr, "vorlen-hashlist: %s: not usable as a key\n", key.c_str());
            status = 1;
            continue;
        }
        if (target.path.empty() || !target.contained || !isRegularFile(target.path)) {
            std::fprintf(stderr, "vorlen-hashlist: %s: no regular file inside its folder\n", key.c_str());
            status = 1;
            continue;
        }
        const std::string digest = Vorlen::Core::AuthenticationServer::fileDigestText(target.path);
        if (digest.empty()) {
            std::fprintf(stderr, "vorlen-hashlist: %s: cannot be read\n", key.c_str());
            status = 1;
            continue;
        }
        std::printf("%s=%s\n", key.c_str(), digest.c_str());
    }
    return std::fflush(stdout) == 0 ? status : 1;
}
