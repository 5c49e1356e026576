// Code page 437, the IBM PC character set the program draws its screens
// with, and its translation to and from Unicode. The caller's terminal takes
// the bytes as they are; the sysop's terminal on Linux usually wants UTF-8,
// so the local console translates here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The glyph the PC shows for `byte` in text-mode video memory. Bytes 1-31 and
// 127 have picture glyphs there (1 is U+263A, 127 is U+2302); 0 shows blank.
char32_t cp437_glyph(unsigned char byte);

// The code page 437 byte whose glyph is `code_point`, or nothing. Printable
// ASCII maps to itself, the picture glyphs to 1-31 and 127, U+0020 to 32.
std::optional<unsigned char> cp437_from_unicode(char32_t code_point);

// Appends the UTF-8 encoding of `code_point` (which must be a valid scalar).
void append_utf8(std::string& out, char32_t code_point);

// Text as the console device shows it: bytes 0-31 and 127 stay themselves
// (they are control characters there), 32-126 are ASCII, 128-255 become the
// UTF-8 of their glyphs.
std::string cp437_to_utf8(std::string_view text);

// Text as video memory shows it: every byte becomes the UTF-8 of its glyph,
// so none of them acts as a control character.
std::string cp437_glyphs_to_utf8(std::string_view text);

// Decodes one UTF-8 character at the start of `bytes`. Returns its code point
// and length; length 0 means `bytes` is the start of a character that needs
// more bytes; code point U+FFFD with length 1 means a malformed byte.
struct Utf8Char {
  char32_t code_point = 0;
  size_t length = 0;
};
Utf8Char decode_utf8(std::string_view bytes);
