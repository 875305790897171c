// SoftRandom: bytes for the server key and the first generator state.
#include "SoftRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

TEST(SoftRandom, BytesStayBelow255AndVary)
{
    SoftRandom random;
    EXPECT_TRUE(random.generate(0).empty());
    const std::vector<std::uint8_t> key = random.generate(32);
    ASSERT_EQ(key.size(), 32u);
    EXPECT_TRUE(std::none_of(key.begin(), key.end(), [](std::uint8_t b) { return b == 0xFF; }));

    // Over many draws every value of 0..254 appears and 0xFF never does; two draws in the
    // same second differ (the old time-seeded generator repeated itself within a second).
    const std::vector<std::uint8_t> many = random.generate(64 * 1024);
    std::array<int, 256> seen{};
    for (std::uint8_t b : many)
        ++seen[b];
    EXPECT_EQ(seen[0xFF], 0);
    EXPECT_TRUE(std::all_of(seen.begin(), seen.begin() + 255, [](int n) { return n > 0; }));
    EXPECT_NE(random.generate(32), SoftRandom().generate(32));
}

TEST(SoftRandom, SystemBytesFillTheWholeRange)
{
    std::array<std::uint8_t, 4096> bytes{};
    ASSERT_TRUE(systemRandomBytes(bytes.data(), bytes.size()));
    EXPECT_TRUE(std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(systemRandomBytes(bytes.data(), 0));
}
