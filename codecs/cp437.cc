// The code page 437 glyph table (the standard IBM PC glyphs, as Unicode
// maps them) and the UTF-8 coding around it.
#include "codecs/cp437.h"

#include <array>

namespace {

// Glyphs of bytes 0-31; 0 is blank on the screen.
constexpr std::array<char32_t, 32> LOW_GLYPHS = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char32_t HOUSE_GLYPH = 0x2302;  // byte 127

// Glyphs of bytes 128-255.
constexpr std::array<char32_t, 128> HIGH_GLYPHS = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// Keeps the top two bits, so exactly 0x80 to 0xBF pass.
bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

// The order of the tests matters: 127 has to be caught before the plain ASCII case, or it would
// come back as the control code U+007F. Subtracting 128 makes byte 255 the last index, 127, of the
// high table.
char32_t cp437_glyph(unsigned char byte) {
  if (byte < 32) return LOW_GLYPHS[byte];
  if (byte == 127) return HOUSE_GLYPH;
  if (byte < 128) return byte;
  return HIGH_GLYPHS[byte - 128];
}

std::optional<unsigned char> cp437_from_unicode(char32_t code_point) {
  // U+007F is left out on purpose: byte 127 shows U+2302, so U+007F has no byte and ends as
  // nothing.
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<unsigned char>(code_point);
  // A reverse table would be faster; 256 comparisons per character of a
  // key or a harness screen cost nothing worth a second table to keep right.
  for (int byte = 1; byte < 256; ++byte) {
    // Byte 0 is not tried because its glyph is also U+0020, so a result is never 0. Control code
    // points find no match either: U+000D fails, as byte 13 shows U+266A.
    if (cp437_glyph(static_cast<unsigned char>(byte)) == code_point)
      return static_cast<unsigned char>(byte);
  }
  return std::nullopt;
}

// The size of the code point picks one to four bytes, six bits in each byte after the lead. U+2592
// takes the three-byte branch and gives E2 96 92.
void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, bytes from 128 up are negative and would pass the test below as ASCII
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 128) {
      out += c;
    } else {
      append_utf8(out, cp437_glyph(byte));
    }
  }
  return out;
}

std::string cp437_glyphs_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Unlike cp437_to_utf8, this sends bytes below 32 and 127 through the table too, so a line feed
  // comes out as U+25D9.
  for (char c : text) append_utf8(out, cp437_glyph(static_cast<unsigned char>(c)));
  return out;
}

Utf8Char decode_utf8(std::string_view bytes) {
  constexpr Utf8Char MALFORMED{0xFFFD, 1};
  if (bytes.empty()) return {};
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  char32_t code_point = 0;
  // Lowest value that needs this length; it exposes overlong forms after the loop.
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code_point = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code_point = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code_point = lead & 0x07, smallest = 0x10000;
  } else {
    // Stray continuation bytes (0x80 to 0xBF) and 0xF8 to 0xFF land here.
    return MALFORMED;
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {};  // needs more bytes
    const auto next = static_cast<unsigned char>(bytes[i]);
    // Only the lead is consumed, so the next call starts at the offending byte: C3 41 gives
    // U+FFFD, then "A".
    if (!is_continuation(next)) return MALFORMED;
    // For C3 A9, 3 shifted by six is 0xC0, and 0x29 makes it 0xE9.
    code_point = (code_point << 6) | (next & 0x3F);
  }
  // C0 80 decodes to 0, below 0x80, and is refused; F4 90 80 80 gives 0x110000, past the last code
  // point.
  if (code_point < smallest || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF))
    return MALFORMED;
  // A properly encoded U+FFFD leaves here with length 3, which tells it from a malformed byte.
  return {code_point, length};
}
