/*
 * Turns UTF-8 text into code page 437 by decoding the front character and removing its bytes until
 * none remain.
 */
#include "tests/support/cp437_support.h"

#include "codecs/cp437.h"

std::string utf8_to_cp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    Utf8Char c = decode_utf8(text);
    // A length of 0 would remove nothing and loop forever.
    if (c.length == 0) c = {0xFFFD, 1};  // cut off at the end
    if (c.code_point < 0x80) {
      out += static_cast<char>(c.code_point);
    } else {
      out += static_cast<char>(cp437_from_unicode(c.code_point).value_or('?'));
    }
    text.remove_prefix(c.length);
  }
  return out;
}
