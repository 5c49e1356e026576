// The way back from the console's UTF-8 to code page 437, for the tests
// that check the program's table and its UTF-8 decoding from both sides.
#pragma once

#include <string>
#include <string_view>

// The reverse of cp437_to_utf8: ASCII and control characters stay, every
// other character becomes its code page 437 byte, or "?" when the code page
// has no such glyph (also for malformed UTF-8, one "?" per bad byte).
std::string utf8_to_cp437(std::string_view text);
