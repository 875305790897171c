// Log texts made safe for a line-oriented file: one call, one line.
#pragma once

#include <string>
#include <string_view>

// Control characters (below 0x20 and 0x7F) written as escapes: "\n", "\r", "\t" as those
// two characters, any other as "\xHH"; a backslash is doubled so an escape in the text
// itself stays tellable from one made here. Names, paths and lines that come from a device
// or a file can then neither break a record nor forge the head of a following one.
// Every other byte (UTF-8 included) is kept as it is.
std::string escapeLogText(std::string_view text);
