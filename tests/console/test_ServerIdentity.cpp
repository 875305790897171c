// The computer's server identity: the random suffix, and a drawn id that a device present
// already lists (a computer cloned from the same image) drawn again.
#include "ServerIdentity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

const std::array<std::uint8_t, 32> kIdKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                             17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

std::array<std::uint8_t, 64> blankDescription()
{
    std::array<std::uint8_t, 64> blank{};
    std::memset(blank.data(), ' ', 32);
    return blank;
}

// Hands out the suffixes in order and counts the draws.
struct Suffixes {
    std::vector<std::uint16_t> values;
    std::size_t drawn = 0;
    std::uint16_t operator()() { return values.at(drawn++ % values.size()); }
};

ServerIdentity draw(Suffixes &suffixes, const std::set<std::uint32_t> &listed)
{
    return drawServerIdentity(QStringLiteral("pc"), blankDescription(), kIdKey.data(), std::ref(suffixes),
                              [&listed](std::uint32_t id) { return listed.count(id) > 0; });
}

TEST(ServerIdentity, DescriptionIsTheNameAndTheSuffixOverTheBlank)
{
    Suffixes suffixes{{0x0a1f}};
    const ServerIdentity identity = draw(suffixes, {});
    const std::string text = "pc:0a1f";
    EXPECT_EQ(std::string(identity.description.begin(), identity.description.begin() + text.size()), text);
    std::array<std::uint8_t, 64> rest = blankDescription();
    EXPECT_TRUE(std::equal(identity.description.begin() + text.size(), identity.description.end(),
                           rest.begin() + text.size()));
    EXPECT_EQ(suffixes.drawn, 1u);
}

TEST(ServerIdentity, AnIdADeviceAlreadyListsIsDrawnAgain)
{
    Suffixes first{{0x1111}};
    const std::uint32_t taken = draw(first, {}).id;

    // A clone drew the same suffix; the device present lists the other computer's id.
    Suffixes clone{{0x1111, 0x2222}};
    const ServerIdentity identity = draw(clone, {taken});
    EXPECT_EQ(clone.drawn, 2u);
    EXPECT_NE(identity.id, taken);
    EXPECT_EQ(std::string(identity.description.begin(), identity.description.begin() + 7), "pc:2222");
}

TEST(ServerIdentity, EveryDrawTakenIsAnErrorNotAClash)
{
    Suffixes same{{0x3333}};
    const std::uint32_t taken = draw(same, {}).id;
    same.drawn = 0;
    try {
        draw(same, {taken});
        FAIL() << "a clashing identity was accepted";
    } catch (const ServerIdentityError &error) {
        EXPECT_EQ(error.code(), ServerIdentityError::Code::AllDrawsTaken);
    }
    EXPECT_EQ(same.drawn, std::size_t(kServerIdentityDraws));
}

TEST(ServerIdentity, SystemSuffixesOfClonesDiffer)
{
    // Drawn within the same second, as two computers set up from one image would.
    std::set<std::uint16_t> values;
    for (int i = 0; i < 8; ++i)
        values.insert(systemRandomSuffix());
    EXPECT_GT(values.size(), 1u);
}

} // namespace
