/*
 * Example: the text "12" gives the bytes 0x31 0x32 followed by fourteen 0xFF. Reading that block
 * back gives 0x31−48 = 1 and 0x32−48 = 2, which is "12" again.
 */
#include "PinCodeText.h"

#include <algorithm>
#include <cstring>

PinCodeBlock pinBlockFromText(const QString &text)
{
    PinCodeBlock block;
    block.fill(0xFF);
    const qsizetype count = std::min<qsizetype>(text.size(), static_cast<qsizetype>(block.size()));
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t c = text.at(i).unicode();
        block[static_cast<std::size_t>(i)] = c <= 0xFF ? static_cast<std::uint8_t>(c) : 0;
    }
    return block;
}

QString textFromPinBlock(const PinCodeBlock &block)
{
    QString text;
    for (std::uint8_t b : block) {
        if (b == 0xFF)
            break;
        text += QString::number(static_cast<int>(b) - 48);
    }
    return text;
}
