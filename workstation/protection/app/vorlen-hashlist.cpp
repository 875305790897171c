// vorlen-hashlist: prints "key=checksum" lines for the "[hash]" section of config.ini.
//
//   vorlen-hashlist [--section] <program-folder> <key>...
//   vorlen-hashlist --help | --version
//
// Each key is written as the integrity control reads it: a path appended to the program
// folder ("/bin/vorlen-agent") or one starting with "%DRIVER%" for the system's drivers
// folder. The checksum is the same file digest text the control compares with. With
// --section the lines are preceded by the "[hash]" header. Keys that cannot be checksummed
// are reported on stderr and give exit code 1; the other lines are still printed.
#include "GostFileDigest.h"
#include "IntegrityPaths.h"
#include "ProgramVersion.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

const char kUsage[] =
    "Usage: vorlen-hashlist [--section] <program-folder> <key>...\n"
    "       vorlen-hashlist --help | --version\n"
    "\n"
    "Prints \"key=checksum\" lines for the [hash] section of the agent's config.ini.\n"
    "A key is a path appended to <program-folder> (\"/vorlen-agent\" with /usr/bin) or a\n"
    "path starting with %DRIVER% for the kernel's modules folder.\n"
    "\n"
    "  --section   print the [hash] header first\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status: 0 when every key was checksummed, 1 when a key could not be, 2 on a bad\n"
    "command line.\n";

int badUsage(const char *why)
{
    std::fprintf(stderr, "vorlen-hashlist: %s\n\n%s", why, kUsage);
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
    for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] != '\0'; ++arg) {
        const char *option = argv[arg];
        if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(option, "--version") == 0) {
            std::fputs(Vorlen::Util::programVersionText("vorlen-hashlist").c_str(), stdout);
            return 0;
        }
        if (std::strcmp(option, "--") == 0) {
            ++arg;
            break;
        }
        if (std::strcmp(option, "--section") != 0) {
            const std::string why = std::string("unknown option '") + option + "'";
            return badUsage(why.c_str());
        }
        section = true;
    }
    if (argc - arg < 2)
        return badUsage("a program folder and at least one key are needed");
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
