/*
 * Escapes control bytes and backslashes so that each message stays on one log line; text that
 * needs no escape comes back as a plain copy.
 */
#include "LogEscape.h"

#include <algorithm>

namespace {

bool needsEscape(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '\\';
}

} // namespace

std::string escapeLogText(std::string_view text)
{
    // Almost every message is plain text: hand it back without building a second copy.
    if (std::none_of(text.begin(), text.end(), [](char c) { return needsEscape(static_cast<unsigned char>(c)); }))
        return std::string(text);

    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // Each escape adds one to three bytes, so sixteen is only a first guess; the string grows as
    // needed.
    out.reserve(text.size() + 16);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!needsEscape(c)) {
            out.push_back(ch);
            continue;
        }
        out.push_back('\\');
        switch (c) {
        case '\\': out.push_back('\\'); break;
        case '\n': out.push_back('n'); break;
        case '\r': out.push_back('r'); break;
        case '\t': out.push_back('t'); break;
        default:
            out.push_back('x');
            // High nibble, then low: byte 0x1B becomes backslash, 'x', '1', 'b'.
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}
