// The GOST primitives against libgcrypt on random inputs (fixed seed).
#include "Gost.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace Vorlen::Core::AuthenticationServer;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Names the substitution table libgcrypt is set to for its cipher and MAC; the calls on our side
// pair it with ProtocolSboxes.
constexpr const char *ProtocolOid = "1.2.643.2.2.31.0";

class GostReference : public ::testing::Test {
protected:
    // Passing null makes libgcrypt initialise itself and report its version; a null result stops
    // the suite before any reference call.
    static void SetUpTestSuite() { ASSERT_NE(gcry_check_version(nullptr), nullptr); }

    Bytes random(std::size_t n)
    {
        Bytes b(n);
        for (auto &x : b)
            x = static_cast<std::uint8_t>(rng_());
        return b;
    }
    // Both bounds are inclusive, so 0 and max can both come out.
    std::size_t randomLength(std::size_t max) { return std::uniform_int_distribution<std::size_t>(0, max)(rng_); }

    // Lengths 0..300 many times, plus a few large ones crossing every internal boundary.
    std::vector<std::size_t> lengths(int randomCount)
    {
        std::vector<std::size_t> out;
        for (int i = 0; i < randomCount; ++i)
            out.push_back(randomLength(300));
        // Appended after the random lengths, so every test gets these whatever randomCount it asks
        // for.
        for (std::size_t n : {0u, 1u, 7u, 8u, 31u, 32u, 33u, 65535u, 65536u, 1000003u})
            out.push_back(n);
        return out;
    }

    // Google Test builds a new fixture for each test, so every test starts from this seed and
    // draws the same values on every run.
    std::mt19937 rng_{20261216};
};

// libgcrypt's cipher with the protocol table over `data` (its length a whole number of blocks
// for ECB; CFB also handles a tail, which callers cut off).
Bytes referenceCipher(int mode, bool encrypt, const Bytes &key, const Bytes &iv, Bytes data)
{
    // EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a value;
    // a failing libgcrypt call is still reported.
    gcry_cipher_hd_t h = nullptr;
    EXPECT_EQ(gcry_cipher_open(&h, GCRY_CIPHER_GOST28147, mode, 0), 0u);
    EXPECT_EQ(gcry_cipher_ctl(h, GCRYCTL_SET_SBOX, const_cast<char *>(ProtocolOid), 0), 0u);
    EXPECT_EQ(gcry_cipher_setkey(h, key.data(), key.size()), 0u);
    // An empty IV is how ECB callers skip setting one.
    if (!iv.empty()) {
        EXPECT_EQ(gcry_cipher_setiv(h, iv.data(), iv.size()), 0u);
    }
    // With no data the cipher call is skipped and the empty vector comes back as it came in.
    if (!data.empty()) {
        const auto err = encrypt ? gcry_cipher_encrypt(h, data.data(), data.size(), nullptr, 0)
                                 : gcry_cipher_decrypt(h, data.data(), data.size(), nullptr, 0);
        EXPECT_EQ(err, 0u);
    }
    gcry_cipher_close(h);
    return data;
}

Bytes referenceHash(int algo, const Bytes &data)
{
    Bytes out(32);
    gcry_md_hash_buffer(algo, out.data(), data.data(), data.size());
    return out;
}

Bytes ourHash(const GostSboxes &table, const Bytes &data)
{
    GostHashContext ctx;
    gostHashInit(ctx, table);
    gostHashUpdate(ctx, data.data(), data.size());
    Bytes out(32);
    gostHashFinal(ctx, out.data());
    return out;
}

// Whole-block prefix of `data` replaced by `prefix`, the tail kept.
Bytes withPrefix(Bytes data, const Bytes &prefix)
{
    // The prefix must not be longer than the data; with wholeBlocks of the same data as prefix, 13
    // bytes get their first 8 replaced and their last 5 kept.
    std::copy(prefix.begin(), prefix.end(), data.begin());
    return data;
}

Bytes wholeBlocks(const Bytes &data)
{
    // Rounds the length down to a multiple of 8: 13 gives 8, 7 gives 0.
    return Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / 8 * 8));
}

TEST_F(GostReference, EcbBothWaysMatchAndLeaveTheTail)
{
    bool zeroKeyDone = false;
    for (std::size_t n : lengths(1500)) {
        SCOPED_TRACE(n);
        // The all-zero key once, then random keys.
        const Bytes key = std::exchange(zeroKeyDone, true) ? random(32) : Bytes(32, 0);
        const Bytes plain = random(n);
        // The reference encrypts only the whole blocks, so the expected result keeps the plaintext
        // tail as it was.
        const Bytes expected = withPrefix(plain, referenceCipher(GCRY_CIPHER_MODE_ECB, true, key, {}, wholeBlocks(plain)));

        Bytes data = plain;
        GostCipherContext ctx;
        gostCipherInit(ctx, key.data(), ProtocolSboxes);
        gostEcbEncrypt(ctx, data.data(), data.size());
        ASSERT_EQ(data, expected);

        // Re-initialised with the same key before decrypting, so decryption starts from a freshly
        // keyed context.
        gostCipherInit(ctx, key.data(), ProtocolSboxes);
        gostEcbDecrypt(ctx, data.data(), data.size());
        ASSERT_EQ(data, plain);
    }
}

TEST_F(GostReference, CfbBothWaysMatchAndLeaveTheTail)
{
    for (std::size_t n : lengths(1500)) {
        SCOPED_TRACE(n);
        const Bytes key = random(32), iv = random(8), plain = random(n);
        const Bytes cipher = referenceCipher(GCRY_CIPHER_MODE_CFB, true, key, iv, wholeBlocks(plain));

        Bytes data = plain;
        GostCipherContext ctx;
        gostCipherInit(ctx, key.data(), ProtocolSboxes);
        gostCipherLoadIv(ctx, iv.data());
        gostCfbEncrypt(ctx, data.data(), data.size());
        ASSERT_EQ(data, withPrefix(plain, cipher));

        // Encryption advanced the register, so key and IV are loaded again before the same bytes
        // are decrypted.
        gostCipherInit(ctx, key.data(), ProtocolSboxes);
        gostCipherLoadIv(ctx, iv.data());
        gostCfbDecrypt(ctx, data.data(), data.size());
        ASSERT_EQ(data, plain);
    }
}

// A second call on the same context first completes the buffered partial block: that block
// is encrypted inside the context (the caller's bytes stay), and the stream goes on from it.
TEST_F(GostReference, CfbContinuesFromThePartialBlock)
{
    const Bytes key = random(32), iv = random(8);
    const Bytes first = random(196), second = random(28);
    Bytes stream = first;
    stream.insert(stream.end(), second.begin(), second.end()); // 224 bytes = 28 blocks
    const Bytes reference = referenceCipher(GCRY_CIPHER_MODE_CFB, true, key, iv, stream);

    Bytes a = first, b = second;
    GostCipherContext ctx;
    gostCipherInit(ctx, key.data(), ProtocolSboxes);
    gostCipherLoadIv(ctx, iv.data());
    // 196 bytes are 24 whole blocks, 192 bytes, plus 4 bytes held in the context.
    gostCfbEncrypt(ctx, a.data(), a.size());
    // The first 4 of these 28 bytes complete the held block; the other 24 are 3 whole blocks that
    // must match reference bytes 200 to 223.
    gostCfbEncrypt(ctx, b.data(), b.size());

    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 192, reference.begin()));
    EXPECT_TRUE(std::equal(a.begin() + 192, a.end(), first.begin() + 192)); // tail untouched
    EXPECT_TRUE(std::equal(b.begin(), b.begin() + 4, second.begin()));      // went to the buffer
    EXPECT_TRUE(std::equal(b.begin() + 4, b.end(), reference.begin() + 200));
}

TEST_F(GostReference, MacOverWholeBlocks)
{
    gcry_mac_hd_t h = nullptr;
    for (int i = 0; i < 1500; ++i) {
        // Lengths run from 16 to 296 in steps of 8, so the MAC sees at least two whole blocks and
        // never a partial one.
        const std::size_t n = 16 + 8 * randomLength(35);
        SCOPED_TRACE(n);
        const Bytes key = random(32), data = random(n);
        ASSERT_EQ(gcry_mac_open(&h, GCRY_MAC_GOST28147_IMIT, 0, nullptr), 0u);
        ASSERT_EQ(gcry_mac_setkey(h, key.data(), key.size()), 0u);
        ASSERT_EQ(gcry_mac_ctl(h, GCRYCTL_SET_SBOX, const_cast<char *>(ProtocolOid), 0), 0u);
        ASSERT_EQ(gcry_mac_write(h, data.data(), data.size()), 0u);
        std::uint8_t ref[4];
        std::size_t refLength = sizeof ref;
        ASSERT_EQ(gcry_mac_read(h, ref, &refLength), 0u);
        gcry_mac_close(h);

        const std::uint32_t mac = gostMac(key.data(), ProtocolSboxes, data.data(), data.size());
        // The four reference bytes are read little-endian, ref[0] lowest, to compare with the
        // 32-bit value.
        ASSERT_EQ(mac, static_cast<std::uint32_t>(ref[0] | ref[1] << 8 | ref[2] << 16 | ref[3] << 24));
    }
}

TEST_F(GostReference, HashWithBothHashTables)
{
    struct Case { const GostSboxes &table; int algo; };
    // FileDigestSboxes is checked against libgcrypt's GOSTR3411_CP and HashTestSboxes against
    // GOSTR3411_94.
    for (const Case &c : {Case{FileDigestSboxes, GCRY_MD_GOSTR3411_CP}, Case{HashTestSboxes, GCRY_MD_GOSTR3411_94}}) {
        for (std::size_t n : lengths(1000)) {
            SCOPED_TRACE(n);
            const Bytes data = random(n);
            ASSERT_EQ(ourHash(c.table, data), referenceHash(c.algo, data));
        }
    }
}

TEST_F(GostReference, HashFedInPiecesEqualsWholeInput)
{
    for (int i = 0; i < 300; ++i) {
        const Bytes data = random(randomLength(300));
        GostHashContext ctx;
        gostHashInit(ctx, FileDigestSboxes);
        for (std::size_t at = 0; at < data.size();) {
            // A piece can be 0 bytes; that update feeds nothing and the loop draws again, so empty
            // updates are exercised too.
            const std::size_t piece = std::min(data.size() - at, randomLength(70));
            gostHashUpdate(ctx, data.data() + at, piece);
            at += piece;
        }
        gostHashFinal(ctx, nullptr); // the digest stays in the context
        ASSERT_EQ(Bytes(ctx.h, ctx.h + 32), referenceHash(GCRY_MD_GOSTR3411_CP, data)) << data.size();
    }
}

TEST_F(GostReference, HmacMatchesOverTheHashTestTable)
{
    gcry_mac_hd_t h = nullptr;
    for (std::size_t n : lengths(300)) {
        SCOPED_TRACE(n);
        const Bytes key = random(32), data = random(n);
        ASSERT_EQ(gcry_mac_open(&h, GCRY_MAC_HMAC_GOSTR3411_94, 0, nullptr), 0u);
        ASSERT_EQ(gcry_mac_setkey(h, key.data(), key.size()), 0u);
        ASSERT_EQ(gcry_mac_write(h, data.data(), data.size()), 0u);
        Bytes ref(32);
        std::size_t refLength = ref.size();
        ASSERT_EQ(gcry_mac_read(h, ref.data(), &refLength), 0u);
        gcry_mac_close(h);

        Bytes tag(32);
        // This overload takes the table first; with HashTestSboxes it must equal libgcrypt's HMAC
        // over GOSTR3411_94 for a 32-byte key.
        gostHmac(HashTestSboxes, key.data(), data.data(), data.size(), tag.data(), tag.size());
        ASSERT_EQ(tag, ref);
    }
}

// Counter block C(i) encrypted by libgcrypt under `key`.
Bytes referenceCounter(const Bytes &key, std::uint32_t i)
{
    // Bytes 2 to 5 hold i little-endian and the rest are zero: i = 1 gives 00 00 01 00 00 00 00
    // 00.
    Bytes block = {0, 0, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                   static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 24), 0, 0};
    return referenceCipher(GCRY_CIPHER_MODE_ECB, true, key, {}, block);
}

TEST_F(GostReference, GeneratorOutputAndRekeying)
{
    // count -> first counter of the re-keying
    const std::pair<std::size_t, std::uint32_t> cases[] = {{0, 0}, {6, 0}, {8, 1}, {16, 2}, {21, 2}, {255, 31}};
    for (const auto &[count, rekeyFrom] : cases) {
        SCOPED_TRACE(count);
        const Bytes start = random(32);
        Bytes expectedOut;
        // Output blocks come from counters 0, 1, ... under the start key until count bytes are
        // covered; the last block is then cut to count.
        for (std::uint32_t i = 0; expectedOut.size() < count; ++i) {
            const Bytes e = referenceCounter(start, i);
            expectedOut.insert(expectedOut.end(), e.begin(), e.end());
        }
        expectedOut.resize(count);
        Bytes expectedState = start;
        // Four 8-byte blocks replace the 32-byte state one at a time, so block j is made under a
        // key whose first j blocks are already new.
        for (std::uint32_t j = 0; j < 4; ++j) {
            const Bytes e = referenceCounter(expectedState, rekeyFrom + j); // keyed by the state so far
            std::copy(e.begin(), e.end(), expectedState.begin() + 8 * j);
        }

        // One byte past count is filled with 0xEE to show the generator writes no further.
        Bytes state = start, out(count + 1, 0xEE);
        ASSERT_EQ(gostGenerate(state.data(), out.data(), count), 0);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count)), expectedOut);
        EXPECT_EQ(out[count], 0xEE);
        EXPECT_EQ(state, expectedState);
    }
}

TEST_F(GostReference, FileDigestOfChunkedFileMatches)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Sizes around the read chunk (1 MiB) and a block remainder.
    for (std::size_t n : {std::size_t{1} << 20, (std::size_t{3} << 20) + 17}) {
        const Bytes data = random(n);
        const std::string path = dir.filePath(QString("f%1").arg(n)).toStdString();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data.data()),
                                                    static_cast<std::streamsize>(data.size()));
        std::string expected;
        for (std::uint8_t b : referenceHash(GCRY_MD_GOSTR3411_CP, data)) {
            char hex[3];
            // %x writes a byte below 0x10 as one digit, the same as fileDigestText; three chars
            // hold two digits and the terminator.
            std::snprintf(hex, sizeof hex, "%x", b);
            expected += hex;
        }
        EXPECT_EQ(fileDigestText(path), expected) << n;
    }
}

} // namespace
