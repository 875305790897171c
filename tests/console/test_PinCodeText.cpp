// PIN and code texts to PIN blocks and back.
#include "PinCodeText.h"

#include <gtest/gtest.h>

namespace {

PinCodeBlock block(std::initializer_list<int> head)
{
    PinCodeBlock b;
    b.fill(0xFF);
    int i = 0;
    for (int v : head)
        b[i++] = static_cast<std::uint8_t>(v);
    return b;
}

struct TextCase {
    QString text;
    PinCodeBlock expected;
};

TEST(PinCodeText, TextToBlock)
{
    const TextCase cases[] = {
        {QString(), block({})},
        {QStringLiteral("1234"), block({'1', '2', '3', '4'})},
        {QStringLiteral("aé"), block({'a', 0xE9})},                 // Latin-1 value
        {QStringLiteral("1Ж2"), block({'1', 0, '2'})},              // outside Latin-1: 0
        {QStringLiteral("12345678901234567890"),                   // cut at 16
         block({'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4', '5', '6'})},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(pinBlockFromText(c.text), c.expected) << c.text.toStdString();
}

TEST(PinCodeText, BlockToText)
{
    EXPECT_EQ(textFromPinBlock(block({'0', '4', '9', '1', '7', '3'})), "049173");
    EXPECT_EQ(textFromPinBlock(block({})), "");
    // A byte that is no digit still gives its value minus 48, as the device codes are read.
    EXPECT_EQ(textFromPinBlock(block({'A'})), "17");
    PinCodeBlock full;
    full.fill('7');
    EXPECT_EQ(textFromPinBlock(full), QString(16, QLatin1Char('7')));
}

// A secret's buffer is zeroed in place by its last holder, never copied first; a holder
// that still shares it with another leaves it to that one.
TEST(PinCodeText, WipeTextZeroesTheBufferItAloneHolds)
{
    QString secret = QString::fromLatin1("1234");
    const QChar *buffer = secret.constData();
    QString shared = secret;
    wipeText(shared);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(secret, "1234");

    wipeText(secret);
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_EQ(secret.constData(), buffer); // the same buffer, kept until the string goes
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(buffer[i].unicode(), 0);

    QString literal = QStringLiteral("5678");
    wipeText(literal);
    EXPECT_TRUE(literal.isEmpty());
}

} // namespace
