// Conversions between the texts the user types or reads (PINs, registration codes) and the
// 16-byte PIN blocks the protocols carry.
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

using PinCodeBlock = std::array<std::uint8_t, 16>;

// The Latin-1 value of each character from the start (0 for a character outside Latin-1),
// the remaining bytes 0xFF; an empty text gives sixteen 0xFF bytes. A text longer than 16
// characters is cut to its first 16.
PinCodeBlock pinBlockFromText(const QString &text);

// The bytes up to the first 0xFF (at most 16), each written as the decimal text of its
// value minus 48: the digit bytes 0x30..0x39 give the digit itself.
QString textFromPinBlock(const PinCodeBlock &block);

// Overwrites a text that held a secret before it is released. The string must not share
// its data with another copy that should keep its content (QString is implicitly shared,
// so a shared copy is detached first and only this copy is wiped).
void wipeText(QString &text);

// Wipes a byte block that held a secret, in a way the compiler cannot drop.
void wipeBlock(void *data, std::size_t size);
