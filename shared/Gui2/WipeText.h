// Overwrites the characters of a text that held a PIN or code before it is released.
#pragma once

#include <QString>

#include <algorithm>

namespace Vorlen::Shared::Gui2 {

// Zeroes the buffer when this string is its only owner (a shared buffer still has other
// readers and is left to them), then empties the string.
inline void wipeText(QString &text)
{
    if (text.isDetached()) {
        // Written through a volatile pointer so the stores are not dropped as dead.
        volatile char16_t *p = reinterpret_cast<char16_t *>(text.data());
        for (qsizetype i = 0; i < text.size(); ++i)
            p[i] = 0;
    }
    text.clear();
}

} // namespace Vorlen::Shared::Gui2
