// The file digest on every cipher kernel this CPU can run: the lane kernels against the
// cipher, and the multi-buffer digest against fileDigestText and libgcrypt's CryptoPro hash.
#include "Gost.h"
#include "GostLanes.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

using namespace Vorlen::Core::AuthenticationServer;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr GostDigestKernel AllKernels[] = {GostDigestKernel::Scalar, GostDigestKernel::Avx2,
                                           GostDigestKernel::Avx512Vbmi};

std::string kernelName(const testing::TestParamInfo<GostDigestKernel> &info)
{
    std::string name(gostDigestKernelName(info.param));
    for (char &c : name)
        c = c == '-' ? '_' : c;
    return name;
}

std::string referenceText(const Bytes &data)
{
    std::uint8_t digest[32];
    gcry_md_hash_buffer(GCRY_MD_GOSTR3411_CP, digest, data.data(), data.size());
    return digestText(digest);
}

// A folder of test files under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "gost-kernels-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    std::string write(const std::string &name, const Bytes &data) const
    {
        const std::string file = (path_ / name).string();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
        return file;
    }
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

class GostKernels : public testing::TestWithParam<GostDigestKernel> {
protected:
    static void SetUpTestSuite() { ASSERT_NE(gcry_check_version(nullptr), nullptr); }

    void SetUp() override
    {
        if (!gostDigestKernelSupported(GetParam()))
            GTEST_SKIP() << "this CPU cannot run the " << gostDigestKernelName(GetParam()) << " kernel";
        ASSERT_TRUE(gostForceDigestKernel(GetParam()));
        ASSERT_FALSE(folder_.path().empty());
    }
    void TearDown() override { gostForceDigestKernel(std::nullopt); }

    Bytes random(std::size_t n)
    {
        Bytes b(n);
        for (auto &x : b)
            x = static_cast<std::uint8_t>(rng_());
        return b;
    }

    TempFolder folder_;
    std::mt19937 rng_{20261216};
};

// Every lane count, each lane under its own key, against the one-key ECB of the public
// cipher: also checks a table other than the file digest's.
TEST_P(GostKernels, LanesEncryptLikeTheCipher)
{
    const GostLanes::Kernel kernel = GostLanes::kernelFunction(GetParam());
    const GostLanes::NibbleTables tables = GostLanes::nibbleTables(ProtocolSboxes);
    for (int lanes = 1; lanes <= GostLanes::MaxLanes; ++lanes) {
        GostLanes::Blocks blocks{};
        std::vector<Bytes> keys, plain;
        for (int l = 0; l < lanes; ++l) {
            keys.push_back(random(32));
            plain.push_back(random(8));
            for (int w = 0; w < 8; ++w)
                std::memcpy(&blocks.key[w][l], keys[l].data() + 4 * w, 4);
            std::memcpy(&blocks.n1[l], plain[l].data(), 4);
            std::memcpy(&blocks.n2[l], plain[l].data() + 4, 4);
        }
        kernel(ProtocolSboxes, tables, blocks, lanes);
        for (int l = 0; l < lanes; ++l) {
            GostCipherContext ctx;
            gostCipherInit(ctx, keys[l].data(), ProtocolSboxes);
            Bytes expected = plain[l];
            gostEcbEncrypt(ctx, expected.data(), expected.size());
            Bytes got(8);
            std::memcpy(got.data(), &blocks.n1[l], 4);
            std::memcpy(got.data() + 4, &blocks.n2[l], 4);
            EXPECT_EQ(got, expected) << "lanes " << lanes << ", lane " << l;
        }
    }
}

// Files of many sizes (across the block, the read buffer and the slot refills) together
// with files that cannot be read: the multi-buffer texts equal the scalar one-file texts and
// libgcrypt's, and unreadable files get empty texts.
TEST_P(GostKernels, MultiBufferDigestsEqualOneFileAndLibgcrypt)
{
    std::vector<std::string> paths;
    std::vector<std::string> expected;
    const std::size_t sizes[] = {0,     1,     31,     32,     33,          64,           1000,     4095,
                                 65536, 65569, 262143, 262144, 262144 + 33, (1u << 20) + 7, 3, 500000,
                                 32767, 32768 + 31};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const Bytes data = random(sizes[i]);
        paths.push_back(folder_.write("f" + std::to_string(i), data));
        expected.push_back(referenceText(data));
        if (i % 5 == 2) {
            paths.push_back((folder_.path() / "missing").string());
            expected.push_back({});
            paths.push_back(folder_.path().string()); // a folder: opens, but cannot be read
            expected.push_back({});
        }
    }
    const std::vector<std::string> texts = digestFileList(paths, GetParam());
    ASSERT_TRUE(gostForceDigestKernel(GostDigestKernel::Scalar));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(texts[i], expected[i]) << paths[i];
        EXPECT_EQ(texts[i], fileDigestText(paths[i])) << paths[i];
    }
}

// Every number of files stepping together, up to more than one thread's width: the kernels
// fill their lanes differently for each (slots repeating a file, one file on its own).
TEST_P(GostKernels, EachCountOfFilesSideBySide)
{
    for (std::size_t count : {2, 3, 4, 5, 7, 8, 9, 17}) {
        std::vector<std::string> paths, expected;
        for (std::size_t i = 0; i < count; ++i) {
            const Bytes data = random(4000 + 32 * i);
            paths.push_back(folder_.write("n" + std::to_string(i), data));
            expected.push_back(referenceText(data));
        }
        EXPECT_EQ(digestFileList(paths, GetParam()), expected) << count << " files";
    }
}

// fileDigestText whatever kernel is forced (one file's steps on the kernel's registers
// where it has a one-file path, the one-message hash otherwise).
TEST_P(GostKernels, OneFileDigestOnTheKernel)
{
    for (std::size_t n : {std::size_t{0}, std::size_t{100}, (std::size_t{3} << 20) + 17}) {
        const Bytes data = random(n);
        EXPECT_EQ(fileDigestText(folder_.write("one", data)), referenceText(data)) << n;
    }
}

// Several threads over one feed: every file reported once, with its own text.
TEST_P(GostKernels, ThreadsShareOneFeed)
{
    std::vector<std::string> paths, expected;
    for (int i = 0; i < 40; ++i) {
        const Bytes data = random(static_cast<std::size_t>(rng_() % 70000));
        paths.push_back(folder_.write("t" + std::to_string(i), data));
        expected.push_back(referenceText(data));
    }
    std::mutex mutex;
    std::size_t nextId = 0;
    std::map<std::size_t, std::vector<std::string>> reported;
    GostDigestFeed feed;
    feed.next = [&](std::size_t &id, std::string &path) {
        const std::lock_guard lock(mutex);
        if (nextId == paths.size())
            return false;
        id = nextId;
        path = paths[nextId++];
        return true;
    };
    feed.done = [&](std::size_t id, std::string text) {
        const std::lock_guard lock(mutex);
        reported[id].push_back(std::move(text));
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] { digestFiles(feed); });
    for (std::thread &t : threads)
        t.join();
    ASSERT_EQ(reported.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(reported[i], std::vector<std::string>{expected[i]}) << i;
}

// Cancelling stops handing out files and drops the ones in progress.
TEST_P(GostKernels, CancelStopsTheDigest)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 20; ++i)
        paths.push_back(folder_.write("c" + std::to_string(i), random(100000)));
    std::size_t handedOut = 0, reported = 0;
    GostDigestFeed feed;
    feed.next = [&](std::size_t &id, std::string &path) {
        if (handedOut == paths.size())
            return false;
        id = handedOut;
        path = paths[handedOut++];
        return true;
    };
    feed.done = [&](std::size_t, std::string text) {
        EXPECT_FALSE(text.empty());
        ++reported;
    };
    feed.cancelled = [&] { return reported >= 1; };
    digestFiles(feed);
    EXPECT_GE(reported, 1u);
    EXPECT_LT(handedOut, paths.size());
}

INSTANTIATE_TEST_SUITE_P(EachKernel, GostKernels, testing::ValuesIn(AllKernels), kernelName);

TEST(GostKernelChoice, NamesAndForcing)
{
    for (GostDigestKernel k : AllKernels)
        EXPECT_EQ(gostDigestKernelFromName(gostDigestKernelName(k)), k);
    EXPECT_EQ(gostDigestKernelFromName("sse9"), std::nullopt);
    EXPECT_TRUE(gostDigestKernelSupported(GostDigestKernel::Scalar));
    const GostDigestKernel automatic = gostDigestKernel();
    EXPECT_TRUE(gostDigestKernelSelfTest(automatic));
    for (GostDigestKernel k : AllKernels) {
        // Every kernel the CPU runs gives the scalar results; one it cannot run is refused.
        EXPECT_EQ(gostDigestKernelSelfTest(k), gostDigestKernelSupported(k)) << gostDigestKernelName(k);
        EXPECT_EQ(gostForceDigestKernel(k), gostDigestKernelSupported(k));
        if (gostDigestKernelSupported(k)) {
            EXPECT_EQ(gostDigestKernel(), k);
        }
    }
    gostForceDigestKernel(std::nullopt);
    EXPECT_EQ(gostDigestKernel(), automatic);
}

} // namespace
