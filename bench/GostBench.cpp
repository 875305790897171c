// Our GOST primitives and libgcrypt as interleaved pairs, on the same buffers in the same run.
#include "BenchRatios.h"
#include "GostBench.h"

#include "Gost.h"

#include <gcrypt.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn so the memory-check child gets this process's environment.
extern char **environ;

using namespace Vorlen::Core::AuthenticationServer;

namespace VorlenBench {

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr const char *ProtocolOid = "1.2.643.2.2.31.0";

// How many bytes each side of the buffer pairs hashes or encrypts: 32 MiB, or 4 MiB with --quick.
std::size_t bufferSize()
{
    return (quickMode() ? 4 : 32) * MiB;
}

std::size_t benchFileSize()
{
    return (quickMode() ? 16 : 128) * MiB;
}

// Xorshift with shifts 13, 7 and 17; each byte is bits 24 to 31 of the state. The state is taken
// by reference, so successive calls continue one sequence, and a fixed seed gives the same bytes
// on every run.
void fillRandom(std::uint8_t *p, std::size_t n, std::uint64_t &x)
{
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        p[i] = static_cast<std::uint8_t>(x >> 24);
    }
}

// One pseudo-random buffer shared by every benchmark, so both sides work on the same bytes.
Bytes &sharedBuffer()
{
    // Sized and filled on first use, so quick mode must already be set; main sets it while parsing
    // options, before any benchmark runs.
    static Bytes buffer = [] {
        Bytes b(bufferSize());
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        fillRandom(b.data(), b.size(), x);
        return b;
    }();
    return buffer;
}

const std::uint8_t Key[32] = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0xb1, 0xb2, 0xb3,
                              0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xfc, 0xfd, 0xfe, 0xff, 0x01, 0x02,
                              0x03, 0x04, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa};
const std::uint8_t Iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// Initialises libgcrypt once per process, and every reference side calls it first; a null result
// from the version check aborts the run.
void initGcrypt()
{
    static const bool done = [] {
        if (gcry_check_version(nullptr) == nullptr)
            std::abort();
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)done;
}

std::uint64_t bufferBytes()
{
    return sharedBuffer().size();
}

// ---- hash ----

Bytes hashOurs(const GostSboxes &table)
{
    const Bytes &data = sharedBuffer();
    Bytes digest(32);
    GostHashContext ctx;
    gostHashInit(ctx, table);
    gostHashUpdate(ctx, data.data(), data.size());
    gostHashFinal(ctx, digest.data());
    return digest;
}

Bytes hashReference(int algo)
{
    initGcrypt();
    const Bytes &data = sharedBuffer();
    Bytes digest(32);
    gcry_md_hash_buffer(algo, digest.data(), data.data(), data.size());
    return digest;
}

// Either side; its digest must equal libgcrypt's, computed once.
bool hashPairSide(bool ours, const GostSboxes &table, int algo)
{
    // Holds libgcrypt's digest for each algorithm, computed on the first call for that algorithm
    // and reused. Each timed run also checks its result, and a side returning false fails the
    // pair.
    static std::map<int, Bytes> expected;
    Bytes &reference = expected[algo];
    if (reference.empty())
        reference = hashReference(algo);
    return (ours ? hashOurs(table) : hashReference(algo)) == reference;
}

// ---- cipher modes ----

bool ecbOurs()
{
    // Encrypts the shared buffer in place, so after each run the buffer holds other bytes; both
    // sides still take turns on the same buffer.
    Bytes &data = sharedBuffer();
    GostCipherContext ctx;
    gostCipherInit(ctx, Key, ProtocolSboxes);
    gostEcbEncrypt(ctx, data.data(), data.size());
    return true;
}

bool cfbOurs()
{
    Bytes &data = sharedBuffer();
    GostCipherContext ctx;
    gostCipherInit(ctx, Key, ProtocolSboxes);
    gostCipherLoadIv(ctx, Iv);
    gostCfbEncrypt(ctx, data.data(), data.size());
    return true;
}

bool cipherReference(int mode)
{
    initGcrypt();
    Bytes &data = sharedBuffer();
    gcry_cipher_hd_t h = nullptr;
    // The chain stops at the first call that fails. The S-box table is chosen by its OID, and an
    // IV is set only in CFB mode.
    const bool ok = gcry_cipher_open(&h, GCRY_CIPHER_GOST28147, mode, 0) == 0
        && gcry_cipher_ctl(h, GCRYCTL_SET_SBOX, const_cast<char *>(ProtocolOid), 0) == 0
        && gcry_cipher_setkey(h, Key, sizeof Key) == 0
        && (mode != GCRY_CIPHER_MODE_CFB || gcry_cipher_setiv(h, Iv, sizeof Iv) == 0)
        && gcry_cipher_encrypt(h, data.data(), data.size(), nullptr, 0) == 0;
    gcry_cipher_close(h);
    return ok;
}

// ---- MAC ----

bool macOurs()
{
    const Bytes &data = sharedBuffer();
    // The volatile store keeps the compiler from dropping the MAC computation as unused.
    volatile std::uint32_t mac = gostMac(Key, ProtocolSboxes, data.data(), data.size());
    (void)mac;
    return true;
}

bool macReference()
{
    initGcrypt();
    const Bytes &data = sharedBuffer();
    gcry_mac_hd_t h = nullptr;
    std::uint8_t mac[4];
    std::size_t length = sizeof mac;
    const bool ok = gcry_mac_open(&h, GCRY_MAC_GOST28147_IMIT, 0, nullptr) == 0
        && gcry_mac_setkey(h, Key, sizeof Key) == 0
        && gcry_mac_ctl(h, GCRYCTL_SET_SBOX, const_cast<char *>(ProtocolOid), 0) == 0
        && gcry_mac_write(h, data.data(), data.size()) == 0 && gcry_mac_read(h, mac, &length) == 0;
    gcry_mac_close(h);
    return ok;
}

// ---- file digest ----

// Files written under /tmp, in fixed storage so that a signal handler can delete them
// when the run is interrupted (a 1 GiB file must not stay behind).
constexpr int MaxCreatedFiles = 4;
// Each slot holds one path; the 24-character mkstemp template plus its NUL fits in 32 bytes.
char createdFiles[MaxCreatedFiles][32];
// The signal handler reads this count; slots below it always hold complete paths.
volatile std::sig_atomic_t createdCount = 0;

// A folder of files another benchmark made, removed on interruption by "rm -rf" (fork and
// exec are safe in a signal handler, walking a tree is not).
char createdFolder[128];

void removeCreatedFiles()
{
    for (int i = 0; i < createdCount; ++i)
        ::unlink(createdFiles[i]);
    createdCount = 0;
}

// Deletes the files, then runs "rm -rf" on the registered folder in a child and waits for it. It
// then restores the default action and raises the signal again, so the process ends the way that
// signal normally ends it.
extern "C" void removeFilesAndDie(int signal)
{
    removeCreatedFiles();
    if (createdFolder[0] != '\0') {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/rm", "rm", "-rf", "--", createdFolder, static_cast<char *>(nullptr));
            ::_exit(127);
        }
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installInterruptHandlers()
{
    // The handlers are installed only once, when the first file or folder is registered.
    static const bool handlersSet = [] {
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signal, removeFilesAndDie);
        return true;
    }();
    (void)handlersSet;
}

// A file of `size` pseudo-random bytes under /tmp; empty path on failure.
std::string writeTempFile(std::size_t size)
{
    // At most four files per run; a fifth request gets an empty path.
    if (createdCount == MaxCreatedFiles)
        return {};
    installInterruptHandlers();
    // The template is copied into the next slot and mkstemp fills in the name. The count grows
    // only after the file exists, so the handler never unlinks an unused slot.
    char *path = createdFiles[createdCount];
    std::snprintf(path, sizeof createdFiles[0], "/tmp/vorlen-bench-XXXXXX");
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return {};
    createdCount = createdCount + 1;
    Bytes chunk(MiB);
    std::uint64_t x = 0x2545F4914F6CDD1Dull;
    bool ok = true;
    // Written in 1 MiB chunks from its own seed: a 16 MiB file takes 16 chunks, and a last partial
    // chunk gets only the bytes still needed.
    for (std::size_t done = 0; ok && done < size;) {
        const std::size_t n = std::min(chunk.size(), size - done);
        fillRandom(chunk.data(), n, x);
        // write may take fewer bytes than asked; the loop writes the rest and stops on 0 or an
        // error.
        for (std::size_t off = 0; ok && off < n;) {
            const ssize_t w = ::write(fd, chunk.data() + off, n - off);
            ok = w > 0;
            off += ok ? static_cast<std::size_t>(w) : 0;
        }
        done += n;
    }
    // The close result counts too, and the file is closed even after a failed write. On failure
    // the file stays in its slot, so it is still deleted later.
    ok = ::close(fd) == 0 && ok;
    return ok ? std::string(path) : std::string();
}

const std::string &benchFile()
{
    // Written once, on first use by either side of the file-digest pair: 128 MiB, or 16 MiB with
    // --quick.
    static const std::string path = writeTempFile(benchFileSize());
    return path;
}

// libgcrypt's digest text of a file, read in chunks like fileDigestText.
std::string referenceFileDigestText(const std::string &path)
{
    initGcrypt();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    gcry_md_hd_t h = nullptr;
    gcry_md_open(&h, GCRY_MD_GOSTR3411_CP, 0);
    Bytes chunk(MiB);
    ssize_t got;
    while ((got = ::read(fd, chunk.data(), chunk.size())) > 0)
        gcry_md_write(h, chunk.data(), static_cast<std::size_t>(got));
    ::close(fd);
    // gcry_md_read finishes the hash and returns the 32-byte digest, which the handle owns until
    // gcry_md_close.
    const std::uint8_t *digest = gcry_md_read(h, 0);
    std::string text;
    for (int i = 0; i < 32; ++i) {
        char hex[3];
        // Each byte is written with %x, without padding: 0x0a becomes "a".
        std::snprintf(hex, sizeof hex, "%x", digest[i]);
        text += hex;
    }
    gcry_md_close(h);
    // A read error gives an empty text, which callers treat as failure.
    return got < 0 ? std::string() : text;
}

bool fileDigestPairSide(std::string (*digest)(const std::string &))
{
    const std::string &path = benchFile();
    // The expected text is computed on the first call from either side and kept; an empty one,
    // from a missing file or a read error, fails both sides.
    static const std::string expected = path.empty() ? std::string() : referenceFileDigestText(path);
    return !expected.empty() && digest(path) == expected;
}

// Each registration names the pair, describes both sides for --help and the detail line, and gives
// the bytes per run. The hash pairs check against libgcrypt on every run.
PairRegistration hashTestset({"hash-3411-testparamset",
    "our R 34.11-94 hash, table 1.2.643.2.2.30.0, one buffer in memory",
    "libgcrypt GOSTR3411_94 (the same table), same buffer", bufferBytes,
    [] { return hashPairSide(true, HashTestSboxes, GCRY_MD_GOSTR3411_94); },
    [] { return hashPairSide(false, HashTestSboxes, GCRY_MD_GOSTR3411_94); }, {}});
PairRegistration hashCryptopro({"hash-3411-cryptopro",
    "our R 34.11-94 hash, table 1.2.643.2.2.30.1, one buffer in memory",
    "libgcrypt GOSTR3411_CP (the same table), same buffer", bufferBytes,
    [] { return hashPairSide(true, FileDigestSboxes, GCRY_MD_GOSTR3411_CP); },
    [] { return hashPairSide(false, FileDigestSboxes, GCRY_MD_GOSTR3411_CP); }, {}});
PairRegistration fileDigest({"file-digest-one-file", "fileDigestText of one file in the page cache",
    "libgcrypt GOSTR3411_CP over the same file in 1 MiB reads",
    [] { return static_cast<std::uint64_t>(benchFileSize()); },
    [] { return fileDigestPairSide(fileDigestText); }, [] { return fileDigestPairSide(referenceFileDigestText); },
    [] { return "digest kernel " + std::string(gostDigestKernelName(gostDigestKernel())); }});
PairRegistration ecb({"ecb-28147-testparamset", "our GOST 28147-89 ECB encryption, table 1.2.643.2.2.31.0",
    "libgcrypt GOST28147 ECB, same table, key and buffer", bufferBytes, ecbOurs,
    [] { return cipherReference(GCRY_CIPHER_MODE_ECB); }, {}});
PairRegistration cfb({"cfb-28147-testparamset", "our GOST 28147-89 CFB encryption, table 1.2.643.2.2.31.0",
    "libgcrypt GOST28147 CFB, same table, key, IV and buffer", bufferBytes, cfbOurs,
    [] { return cipherReference(GCRY_CIPHER_MODE_CFB); }, {}});
PairRegistration mac({"mac-28147-testparamset", "our GOST 28147-89 MAC, table 1.2.643.2.2.31.0",
    "libgcrypt GOST28147_IMIT, same table, key and buffer", bufferBytes, macOurs, macReference, {}});

} // namespace

// A memory figure of this process image in KiB from /proc/self/status ("VmHWM" peak,
// "VmRSS" current), 0 when unknown. Unlike getrusage's ru_maxrss, VmHWM does not include
// the memory of the parent that spawned us.
long statusKiB(const char *field)
{
    // Reads lines such as "VmHWM:   123456 kB"; atol skips the spaces and stops at "kB", giving
    // 123456. The ':' check keeps one field name from matching a longer one that begins with it.
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    long kib = 0;
    const std::size_t fieldLength = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, fieldLength) == 0 && line[fieldLength] == ':') {
            kib = std::atol(line + fieldLength + 1);
            break;
        }
    }
    std::fclose(status);
    return kib;
}

int printFileDigest(const char *path)
{
    // VmRSS before the digest covers the program and its libraries, and VmHWM after it is the
    // peak, so the difference is what the digest added.
    const long before = statusKiB("VmRSS");
    const std::string text = fileDigestText(path);
    std::printf("%s\n%ld %ld\n", text.c_str(), statusKiB("VmHWM"), before);
    return text.empty() ? 1 : 0;
}

void runFileDigestMemoryCheck()
{
    const std::size_t size = (quickMode() ? 128 : 1024) * MiB;
    const std::string path = writeTempFile(size);
    if (path.empty()) {
        std::printf("file-digest memory check: cannot write %zu MiB under /tmp\n", size / MiB);
        return;
    }
    int out[2];
    // Both pipe ends are close-on-exec; the dup2 onto stdout gives the child the write end only as
    // its standard output.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child is this same binary, run through /proc/self/exe with --digest-file, so it takes
    // main's child-mode branch.
    char self[] = "/proc/self/exe", flag[] = "--digest-file";
    std::string file = path;
    char *childArgs[] = {self, flag, file.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, childArgs, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buf[256];
    ssize_t got;
    while (spawned == 0 && (got = ::read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    // A failed spawn, a wait that does not return the child, or an abnormal or nonzero exit prints
    // a single failure line.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("file-digest memory check: the child run failed\n");
        return;
    }
    // The child prints the text, then its peak resident memory and its resident memory
    // before the digest started (program and libraries).
    const std::size_t lineEnd = text.find('\n');
    long peakKiB = 0, baseKiB = 0;
    if (lineEnd != std::string::npos)
        std::sscanf(text.c_str() + lineEnd + 1, "%ld %ld", &peakKiB, &baseKiB);
    text.resize(lineEnd == std::string::npos ? text.size() : lineEnd);
    const bool match = text == referenceFileDigestText(path);
    // For example, a peak of 307200 KiB and a base of 204800 KiB print 300.0 MiB peak and 100.0
    // MiB above.
    const double peakMiB = static_cast<double>(peakKiB) / 1024.0, baseMiB = static_cast<double>(baseKiB) / 1024.0;
    std::printf("memory file-digest-%zu-mib peak-rss %.1f MiB, %.1f MiB above the process before the digest; "
                "text %s libgcrypt's\n",
                size / MiB, peakMiB, peakMiB - baseMiB, match ? "equals" : "DIFFERS FROM");
}

// Keeps the folder path in fixed storage so the signal handler can read it without allocating; a
// later call replaces the earlier folder. A path of 128 bytes or more is refused, since the NUL
// also needs room.
bool removeOnInterrupt(const std::string &folder)
{
    if (folder.size() >= sizeof createdFolder)
        return false;
    std::memcpy(createdFolder, folder.c_str(), folder.size() + 1);
    installInterruptHandlers();
    return true;
}

// Removes only the files from writeTempFile; a folder registered with removeOnInterrupt is left
// alone here.
void removeGostBenchFiles()
{
    removeCreatedFiles();
}

} // namespace VorlenBench
