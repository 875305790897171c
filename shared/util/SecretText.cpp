#include "SecretText.h"

void wipeText(QString &text)
{
    if (!text.isDetached()) {
        text.clear();
        return;
    }
    // Written through a volatile pointer so the stores are not dropped as dead; data() does
    // not copy a buffer this string owns alone.
    volatile char16_t *p = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.resize(0);
}
