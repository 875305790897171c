#include "CommandInput.h"

#include "MsgBox.h"
#include "Provisioning.h"

#include <QByteArray>
#include <QDialog>

#include <algorithm>
#include <cstring>
#include <exception>

namespace CommandInput {

namespace {

constexpr qsizetype kMaxCodeLength = 16;

const QString kBadRegistrationCode = QStringLiteral("Код регистрации должен состоять из 16 цифр.");
const QString kNoPin = QStringLiteral("Не указан PIN-код!");
const QString kBadPin = QStringLiteral(
    "PIN-код должен состоять не более чем из 16 символов: латинских букв, цифр и знаков, без пробелов.");
const QString kNoCurrentPin = QStringLiteral("Не указан текущий PIN-код!");
const QString kBadCurrentPin = QStringLiteral(
    "Текущий PIN-код состоит не более чем из 16 символов: латинских букв, цифр и знаков, без пробелов.");

} // namespace

bool isRegistrationCode(const QString &text)
{
    if (text.size() != kMaxCodeLength)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isPinText(const QString &text)
{
    if (text.isEmpty() || text.size() > kMaxCodeLength)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c > u' ' && c <= u'~'; });
}

QString registrationCodeProblem(const QString &code)
{
    return isRegistrationCode(code) ? QString() : kBadRegistrationCode;
}

QString pinProblem(const QString &pin)
{
    if (pin.isEmpty())
        return kNoPin;
    return isPinText(pin) ? QString() : kBadPin;
}

QString currentPinProblem(const QString &pin)
{
    if (pin.isEmpty())
        return kNoCurrentPin;
    return isPinText(pin) ? QString() : kBadCurrentPin;
}

NameField deviceNameField(const QString &name)
{
    NameField field{};
    const QByteArray utf8 = name.toUtf8();
    qsizetype length = std::min<qsizetype>(utf8.size(), static_cast<qsizetype>(field.size()));
    if (length < utf8.size()) {
        // Cut before the character whose bytes would not all fit: step back over
        // continuation bytes (10xxxxxx) to the lead byte of that character.
        while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(field.data(), utf8.constData(), static_cast<std::size_t>(length));
    return field;
}

QString textOfPinBlock(const PinCodeBlock &block)
{
    QString text;
    text.reserve(static_cast<qsizetype>(block.size())); // no reallocation leaves copies behind
    for (std::uint8_t b : block) {
        if (b == 0xFF)
            break;
        text += QChar(static_cast<char16_t>(b));
    }
    return text;
}

PinCodeBlock defaultServerPinBlock()
{
    Vorlen::Platform::ProvisioningValues values = Vorlen::Platform::provisioning();
    PinCodeBlock block;
    block.fill(0xFF);
    const std::size_t length = std::min(values.defaultServerPin.size(), block.size());
    std::memcpy(block.data(), values.defaultServerPin.data(), length);
    values.wipe();
    return block;
}

PinCodeBlock devicePinField(bool usePassword, bool autoPassword, const QString &pin)
{
    PinCodeBlock block{};
    if (!usePassword)
        return block; // sixteen zero bytes: the device works without a PIN
    if (autoPassword) {
        block.fill(0xFF);
        return block;
    }
    return pinBlockFromText(pin);
}

ChangePINThread::Parameters pinChangeParameters(const VorlenDeviceList::Info &info, const QString &newPin,
                                                const QString &x)
{
    ChangePINThread::Parameters parameters;
    parameters.info = info;
    parameters.newPin = pinBlockFromText(newPin); // an empty text gives sixteen 0xFF bytes
    parameters.serverPin = defaultServerPinBlock();
    parameters.x = pinBlockFromText(x);
    return parameters;
}

void refuseEntry(QDialog *dialog, const QString &title, const QString &warning)
{
    // The warning first, over the place of the dialog: the dialog then comes back with the
    // user's entries, ready for the correction, and no input reaches it while the box is open.
    Vorlen::Shared::Gui2::showWarning(dialog, title, warning);
    if (dialog && dialog->isHidden())
        dialog->show();
}

bool acceptRegistrationCode(QDialog *dialog, const QString &title, QString &code)
{
    const QString problem = registrationCodeProblem(code);
    if (problem.isEmpty())
        return true;
    wipeText(code);
    refuseEntry(dialog, title, problem);
    return false;
}

} // namespace CommandInput
