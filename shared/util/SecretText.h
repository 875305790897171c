// Overwrites a text that held a PIN or code before it is released.
#pragma once

#include <QString>

// Empties the string. When it is the only owner of its character buffer, the buffer is
// zeroed in place first (never copied, so no unwiped copy appears) and kept until the
// string goes. A buffer still shared with other copies is left to them: each holder wipes
// its copy when done, and the last one zeroes the buffer. Static text (a literal) holds no
// secret and is only released.
void wipeText(QString &text);
