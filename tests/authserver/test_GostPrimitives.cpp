// Edge cases of the GOST primitives that need no reference library.
#include "Gost.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <fstream>
#include <string>

using namespace Vorlen::Core::AuthenticationServer;

namespace {

// A fixed key whose bytes rise by 3 from 0xA0 to 0xFD at index 31, so no byte repeats and every
// run uses the same key.
std::array<std::uint8_t, 32> sequenceKey()
{
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(0xA0 + 3 * i);
    return key;
}

TEST(GostFileDigest, TextOfKnownFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string empty = dir.filePath("empty").toStdString();
    const std::string abc = dir.filePath("abc").toStdString();
    // The temporary stream closes at the end of the statement and leaves a file of zero bytes; the
    // next line leaves one of exactly three bytes, with no terminating zero.
    std::ofstream(empty, std::ios::binary).flush();
    std::ofstream(abc, std::ios::binary) << "abc";

    struct Case { std::string path; std::string text; };
    const Case cases[] = {
        // Digest bytes 0x0c, 0x0f and 0x01 are written with one character each.
        {empty, "981e5f3ca3c84148783f84fb433e13ac111569b9c13584ac483234cd656c0"},
        {abc, "b28556dbf18d7392d7677369524dd14747459ed8143997e163b2986f92fd42c"},
        {dir.filePath("missing").toStdString(), ""},
        {dir.path().toStdString(), ""}, // a folder opens but cannot be read
    };
    // A path that does not exist and one that cannot be read both give empty text; the path
    // streamed after the check names the failing row.
    for (const Case &c : cases)
        EXPECT_EQ(fileDigestText(c.path), c.text) << c.path;
}

TEST(GostHmac, WritesNothingBelow32BytesOfCapacity)
{
    const auto key = sequenceKey();
    const std::uint8_t data[] = {1, 2, 3};
    std::array<std::uint8_t, 32> reference{};
    // The tag written into an output of exactly 32 bytes is what every capacity below is compared
    // against.
    gostHmac(key.data(), data, sizeof data, reference.data(), reference.size());

    for (std::size_t capacity : {0u, 1u, 31u, 32u, 48u}) {
        std::array<std::uint8_t, 48> out;
        out.fill(0xEE);
        gostHmac(key.data(), data, sizeof data, out.data(), capacity);
        const bool written = capacity >= 32;
        EXPECT_EQ(std::equal(reference.begin(), reference.end(), out.begin()), written) << capacity;
        // Checks from byte 32 when the tag was written, so even a 48-byte capacity gets no more
        // than 32 bytes, and from byte 0 when it was not, so a short capacity leaves the whole
        // buffer as filled.
        for (std::size_t i = written ? 32 : 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << "capacity " << capacity << " byte " << i;
    }
}

TEST(GostGenerate, AbsentOutputLeavesStateUntouched)
{
    const auto start = sequenceKey();
    auto state = start;
    EXPECT_EQ(gostGenerate(state.data(), nullptr, 16), 1);
    EXPECT_EQ(state, start);

    // A real one-byte array gives a non-null output, so only the zero count differs from the call
    // above.
    std::uint8_t none[1];
    EXPECT_EQ(gostGenerate(state.data(), none, 0), 0);
    EXPECT_NE(state, start); // even a zero count re-keys
}

TEST(GostMac, ShortInputIsPaddedWithZeros)
{
    const auto key = sequenceKey();
    EXPECT_EQ(gostMac(key.data(), ProtocolSboxes, nullptr, 0), 0u);

    const std::uint8_t padded[8] = {0x11, 0x22, 0x33, 0, 0, 0, 0, 0};
    // Three bytes give the same MAC as the same bytes followed by five zeros up to a full block.
    EXPECT_EQ(gostMac(key.data(), ProtocolSboxes, padded, 3), gostMac(key.data(), ProtocolSboxes, padded, 8));
    // A whole block followed by a partial one: the partial one is padded too.
    const std::uint8_t twelve[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4, 0, 0, 0, 0};
    EXPECT_EQ(gostMac(key.data(), ProtocolSboxes, twelve, 12), gostMac(key.data(), ProtocolSboxes, twelve, 16));
}

TEST(GostCipher, ContextWipeClearsRegisterAndBuffer)
{
    const auto key = sequenceKey();
    GostCipherContext ctx;
    gostCipherInit(ctx, key.data(), ProtocolSboxes);
    const std::uint8_t iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    gostCipherLoadIv(ctx, iv);
    std::uint8_t data[13] = {};
    gostCfbEncrypt(ctx, data, sizeof data);
    // Thirteen bytes are one whole block plus 13 - 8 = 5 bytes held back as pending.
    ASSERT_EQ(ctx.pending, 5);

    gostCipherWipe(ctx);
    const GostCipherContext zero{};
    // The OR is zero only if both register halves and the pending count are zero.
    EXPECT_EQ(ctx.n1 | ctx.n2 | ctx.pending, 0u);
    EXPECT_EQ(ctx.key, nullptr);
    EXPECT_TRUE(std::equal(std::begin(ctx.buffer), std::end(ctx.buffer), std::begin(zero.buffer)));
}

} // namespace
