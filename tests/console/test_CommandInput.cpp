// What the commands accept from their dialogs before any device exchange, and the blocks
// they hand to the workers.
#include "CommandInput.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Block = PinCodeBlock;

// Builds a block with every byte set to value; 0x00 and 0xFF are the two fill patterns the
// expectations compare against.
Block filled(std::uint8_t value)
{
    Block block;
    block.fill(value);
    return block;
}

// Builds a PIN block as the tests expect it: the text's bytes at the start, 0xFF after them and no
// terminator; the text must fit in the block.
Block digits(const char *text)
{
    Block block = filled(0xFF);
    std::memcpy(block.data(), text, std::strlen(text));
    return block;
}

TEST(CommandInputTest, RegistrationCodeIsExactlySixteenDigits)
{
    struct Case {
        const char *code;
        bool valid;
    } cases[] = {
        {"1234567890123456", true},
        {"0000000000000000", true},
        {"", false},
        {"123456789012345", false},    // one short
        {"12345678901234567", false},  // one too many
        {"1234 5678 9012 3456", false}, // as someone may copy it from paper
        {"1234567890123 56", false},
        {"123456789012345a", false},
        {"１２３４５６７８９０１２３４５６", false}, // full-width digits are not ASCII
    };
    // Each case is checked against both the yes/no test and the message, so the two can never
    // disagree; SCOPED_TRACE names the failing code.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const QString code = QString::fromUtf8(c.code);
        EXPECT_EQ(CommandInput::isRegistrationCode(code), c.valid);
        EXPECT_EQ(CommandInput::registrationCodeProblem(code).isEmpty(), c.valid);
    }
}

TEST(CommandInputTest, PinIsOneToSixteenPrintableAsciiCharactersWithoutBlanks)
{
    struct Case {
        const char *pin;
        bool valid;
    } cases[] = {
        {"1", true},
        {"123456", true},
        {"Ab#9~!xyz", true},
        {"1234567890123456", true},
        {"", false},
        {"12345678901234567", false},
        {"12 34", false},
        {" 1234", false},
        {"12\t34", false},
        {"пин1", false},   // would reach the device as zero bytes
        {"12\xC3\xBF" "4", false}, // U+00FF would end the PIN block early
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pin);
        const QString pin = QString::fromUtf8(c.pin);
        EXPECT_EQ(CommandInput::isPinText(pin), c.valid);
        EXPECT_EQ(CommandInput::pinProblem(pin).isEmpty(), c.valid);
        EXPECT_EQ(CommandInput::currentPinProblem(pin).isEmpty(), c.valid);
    }
    // An empty PIN has its own message; the text is compared exactly, so changing the wording
    // breaks this expectation.
    EXPECT_EQ(CommandInput::pinProblem(QString()), QStringLiteral("Не указан PIN-код!"));
    // For the current PIN, an empty entry and one with a blank must produce different messages.
    EXPECT_NE(CommandInput::currentPinProblem(QString()), CommandInput::currentPinProblem("12 34"));
}

TEST(CommandInputTest, NameFieldIsCutToSixtyFourBytesWithoutSplittingACharacter)
{
    struct Case {
        QString name;
        int bytes; // expected length of the field's text
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("Флешка"), 12},
        {QString(64, u'a'), 64},
        {QString(65, u'a'), 64},
        {QString(63, u'a') + QStringLiteral("Ж"), 63},          // 2-byte character at 63..64
        {QString(62, u'a') + QStringLiteral("Ж"), 64},          // fits exactly
        {QString(62, u'a') + QStringLiteral("€"), 62},          // 3-byte character at 62..64
        {QString(61, u'a') + QStringLiteral("\U0001F600"), 61}, // 4-byte character at 61..64
        {QString(32, u'Ж') + QStringLiteral("Ж"), 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Worked case: 62 'a' plus '€' needs 65 bytes, so the 3-byte character is dropped whole,
        // 62 bytes remain and bytes 62 onward must be zero.
        const CommandInput::NameField field = CommandInput::deviceNameField(c.name);
        const QByteArray utf8 = c.name.toUtf8();
        ASSERT_GE(utf8.size(), c.bytes);
        EXPECT_EQ(std::memcmp(field.data(), utf8.constData(), static_cast<std::size_t>(c.bytes)), 0);
        for (std::size_t i = static_cast<std::size_t>(c.bytes); i < field.size(); ++i)
            ASSERT_EQ(field[i], 0) << i;
        // What is kept reads back as whole characters of the name.
        const QString back = QString::fromUtf8(reinterpret_cast<const char *>(field.data()), c.bytes);
        // Decoding the kept bytes and comparing them with the start of the name proves no
        // character was cut in half.
        EXPECT_EQ(c.name.left(back.size()), back);
        EXPECT_FALSE(back.contains(QChar::ReplacementCharacter));
    }
}

TEST(CommandInputTest, DevicePinFieldFollowsThePinChoice)
{
    // With the first flag off, the block is all zeros, whatever the second flag or the text say.
    EXPECT_EQ(CommandInput::devicePinField(false, false, QString()), filled(0x00));
    EXPECT_EQ(CommandInput::devicePinField(false, true, QStringLiteral("1234")), filled(0x00));
    // Both flags on give all 0xFF even when text is given; first on and second off carries the
    // text, as in digits("4321").
    EXPECT_EQ(CommandInput::devicePinField(true, true, QString()), filled(0xFF));
    EXPECT_EQ(CommandInput::devicePinField(true, true, QStringLiteral("1234")), filled(0xFF));
    EXPECT_EQ(CommandInput::devicePinField(true, false, QStringLiteral("4321")), digits("4321"));
}

TEST(CommandInputTest, PinBlockTextIsTheInverseOfTheBlock)
{
    // The text comes back as far as the 0xFF padding, so 16 digits and 6 digits both round-trip
    // and an all-0xFF block reads as empty text.
    EXPECT_EQ(CommandInput::textOfPinBlock(digits("1234567890123456")), QStringLiteral("1234567890123456"));
    EXPECT_EQ(CommandInput::textOfPinBlock(digits("583920")), QStringLiteral("583920"));
    EXPECT_EQ(CommandInput::textOfPinBlock(filled(0xFF)), QString());
    // A chosen PIN with letters and signs is printed as typed, not as numbers.
    EXPECT_EQ(CommandInput::textOfPinBlock(pinBlockFromText(QStringLiteral("Ab#9~"))), QStringLiteral("Ab#9~"));
}

TEST(CommandInputTest, PinChangeParametersCarryTheDefaultServerPinFromProvisioning)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("provisioning.ini"));
    {
        // The file is written in its own block so it is closed and flushed before
        // pinChangeParameters reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[provisioning]\ndefault_server_pin=271828\n");
    }
    // The variable is saved first and restored at the end, so later tests see the environment they
    // started with.
    const QByteArray saved = qgetenv("VORLEN_PROVISIONING");
    qputenv("VORLEN_PROVISIONING", QFile::encodeName(path));

    VorlenDeviceList::Info info;
    info.path = "/run/vorlen/devices/x";
    info.serialNumber = 7;
    // An empty new PIN yields the all-0xFF block, the server PIN comes from default_server_pin in
    // the file and the second argument lands in x.
    const ChangePINThread::Parameters unlock =
        CommandInput::pinChangeParameters(info, QString(), QStringLiteral("1234567890123456"));
    EXPECT_EQ(unlock.info.serialNumber, 7u);
    EXPECT_EQ(unlock.newPin, filled(0xFF)); // automatic PIN
    EXPECT_EQ(unlock.serverPin, digits("271828"));
    EXPECT_EQ(unlock.x, digits("1234567890123456"));

    const ChangePINThread::Parameters change =
        CommandInput::pinChangeParameters(info, QStringLiteral("9876"), QStringLiteral("1234"));
    EXPECT_EQ(change.newPin, digits("9876"));
    EXPECT_EQ(change.x, digits("1234"));
    EXPECT_EQ(CommandInput::defaultServerPinBlock(), digits("271828"));

    // A null saved value means the variable was unset before, so it is removed rather than set to
    // empty.
    if (saved.isNull())
        qunsetenv("VORLEN_PROVISIONING");
    else
        qputenv("VORLEN_PROVISIONING", saved);
}

} // namespace
