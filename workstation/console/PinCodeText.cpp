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

void wipeBlock(void *data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return;
    volatile unsigned char *p = static_cast<volatile unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i)
        p[i] = 0;
}

void wipeText(QString &text)
{
    if (text.isEmpty())
        return;
    // data() detaches a shared string, so only this copy's buffer is overwritten.
    QChar *chars = text.data();
    wipeBlock(chars, static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}
