// The caller's line carries code page 437 bytes, but libvterm reads UTF-8.
// The harness translates the line side with its own table, kept apart from
// the program's, so that a screen check also checks the program's choice of
// bytes rather than repeating its translation.
#pragma once

#include <string>
#include <string_view>

namespace harness {

// Returns `bytes` as UTF-8: 0-127 pass unchanged (controls and escape
// sequences included), 128-255 become their code page 437 glyphs (0xC4 "─",
// 0xDA "┌", 0xFF no-break space).
std::string cp437_to_utf8(std::string_view bytes);

// The Unicode code point of one code page 437 byte (0-127 map to themselves).
char32_t cp437_code_point(unsigned char byte);

// Appends `code_point` to `out` in UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace harness
