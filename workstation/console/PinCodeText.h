// Conversions between the texts the user types or reads (PINs, registration codes) and the
// 16-byte PIN blocks the protocols carry.
#pragma once

#include "SecretBytes.h"
#include "SecretText.h"

#include <QString>

using PinCodeBlock = Vorlen::Core::AuthenticationServer::PinBlock;

// The Latin-1 value of each character from the start (0 for a character outside Latin-1),
// the remaining bytes 0xFF; an empty text gives sixteen 0xFF bytes. A text longer than 16
// characters is cut to its first 16.
PinCodeBlock pinBlockFromText(const QString &text);

// The bytes up to the first 0xFF (at most 16), each written as the decimal text of its
// value minus 48: the digit bytes 0x30..0x39 give the digit itself.
QString textFromPinBlock(const PinCodeBlock &block);
