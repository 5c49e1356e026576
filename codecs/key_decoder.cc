// Decoding of xterm, vt100/vt220, rxvt and Linux-console key sequences:
//   CSI A B C D H F            cursor keys, Home, End (also with "1;5" etc.)
//   CSI 1 ; m P Q R S          F1-F4 with a modifier (xterm)
//   CSI n ~                    1 7 Home, 2 Insert, 3 Delete, 4 8 End,
//                              5 PgUp, 6 PgDn, 11-15 F1-F5, 17-21 F6-F10,
//                              23 24 F11 F12
//   CSI [ A..E                 Linux console F1-F5
//   SS3 P Q R S, A B C D H F   F1-F4 and cursor keys in application mode
//   SS3 j..y, M, X             the keypad in application mode
// Modifier parameters are dropped: Ctrl-Up is Up, as on a PC BIOS.
#include "codecs/key_decoder.h"

#include "codecs/cp437.h"
#include "codecs/ecma48.h"

namespace {

constexpr char ESC = 27;
// Longest parameter string a key sequence can have ("1;5" is typical); a
// longer one is not a key and is ignored once it ends or reaches this.
constexpr size_t MAX_SEQUENCE = 16;

DecodedKey key(int code, size_t length) {
  return {KeyStatus::key, code, length};
}
DecodedKey ignored(size_t length) {
  return {KeyStatus::ignored, 0, length};
}
DecodedKey partial() {
  return {KeyStatus::partial, 0, 0};
}

// The key of a cursor-style final byte, shared by CSI and SS3; 0 if none.
int cursor_key(char final) {
  switch (final) {
    case 'A':
      return KEY_CODE_UP;
    case 'B':
      return KEY_CODE_DOWN;
    case 'C':
      return KEY_CODE_RIGHT;
    case 'D':
      return KEY_CODE_LEFT;
    case 'H':
      return KEY_CODE_HOME;
    case 'F':
      return KEY_CODE_END;
    default:
      return 0;
  }
}

int tilde_key(int number) {
  switch (number) {
    case 1:
    case 7:
      return KEY_CODE_HOME;
    case 2:
      return KEY_CODE_INSERT;
    case 3:
      return KEY_CODE_DELETE;
    case 4:
    case 8:
      return KEY_CODE_END;
    case 5:
      return KEY_CODE_PAGE_UP;
    case 6:
      return KEY_CODE_PAGE_DOWN;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return KEY_CODE_F1 + number - 11;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return KEY_CODE_F1 + 5 + number - 17;
    case 23:
      return KEY_CODE_F11;
    case 24:
      return KEY_CODE_F12;
    default:
      return 0;
  }
}

// The first number of a parameter string ("3;5" gives 3), or -1 when it has
// none or starts with a private marker.
int first_parameter(std::string_view parameters) {
  int value = -1;
  for (char c : parameters) {
    if (c < '0' || c > '9') break;
    value = (value < 0 ? 0 : value * 10) + (c - '0');
    if (value > 9999) return -1;
  }
  return value;
}

DecodedKey known_or_ignored(int code, size_t length) {
  return code != 0 ? key(code, length) : ignored(length);
}

// `bytes` starts with ESC "[".
DecodedKey decode_csi(std::string_view bytes, bool timed_out) {
  if (bytes.size() < 3) return timed_out ? key(ESC, 1) : partial();
  if (bytes[2] == '[') {  // the Linux console's F1-F5
    if (bytes.size() < 4) return timed_out ? key(ESC, 1) : partial();
    const char letter = bytes[3];
    if (letter >= 'A' && letter <= 'E') return key(KEY_CODE_F1 + (letter - 'A'), 4);
    return ignored(is_final(static_cast<unsigned char>(letter)) ? 4 : 3);
  }
  size_t i = 2;
  while (i < bytes.size() && i < MAX_SEQUENCE) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (is_parameter(byte) || is_intermediate(byte)) {
      ++i;
      continue;
    }
    if (!is_final(byte)) return ignored(i);  // broken off by a control or high byte
    const std::string_view parameters = bytes.substr(2, i - 2);
    const size_t length = i + 1;
    if (bytes[i] == '~') return known_or_ignored(tilde_key(first_parameter(parameters)), length);
    const int number = first_parameter(parameters);
    if (number > 1 || parameters.find_first_of("<=>?") != std::string_view::npos)
      return ignored(length);  // "CSI 2 A" and private forms are no keys
    const char final = bytes[i];
    if (final >= 'P' && final <= 'S') return key(KEY_CODE_F1 + (final - 'P'), length);
    return known_or_ignored(cursor_key(final), length);
  }
  if (i >= MAX_SEQUENCE) return ignored(i);
  return timed_out ? key(ESC, 1) : partial();
}

int keypad_key(char final) {
  switch (final) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return KEY_CODE_F1 + (final - 'P');
    case 'M':
      return 13;
    case 'X':
      return '=';
    default:
      break;
  }
  if (final >= 'j' && final <= 'y') return "*+,-./0123456789"[final - 'j'];
  return cursor_key(final);
}

// `bytes` starts with ESC "O".
DecodedKey decode_ss3(std::string_view bytes, bool timed_out) {
  size_t i = 2;
  // Some terminals put a modifier between SS3 and the final ("ESC O 5 P").
  while (i < bytes.size() && i < MAX_SEQUENCE && is_parameter(static_cast<unsigned char>(bytes[i])))
    ++i;
  if (i >= MAX_SEQUENCE) return ignored(i);
  if (i >= bytes.size()) return timed_out ? key(ESC, 1) : partial();
  const auto byte = static_cast<unsigned char>(bytes[i]);
  if (!is_final(byte)) return ignored(i);
  return known_or_ignored(keypad_key(bytes[i]), i + 1);
}

DecodedKey decode_escape(std::string_view bytes, bool timed_out) {
  if (bytes.size() < 2) return timed_out ? key(ESC, 1) : partial();
  if (bytes[1] == '[') return decode_csi(bytes, timed_out);
  if (bytes[1] == 'O') return decode_ss3(bytes, timed_out);
  // ESC before anything else is the Escape key typed before that character
  // (or an Alt chord, which a PC keyboard would not give either).
  return key(ESC, 1);
}

DecodedKey decode_utf8_key(std::string_view bytes, bool timed_out) {
  const Utf8Char c = decode_utf8(bytes);
  if (c.length == 0) return timed_out ? ignored(1) : partial();
  if (c.code_point == 0xFFFD) return ignored(c.length);
  const auto byte = cp437_from_unicode(c.code_point);
  return byte ? key(*byte, c.length) : ignored(c.length);
}

}  // namespace

DecodedKey decode_key(std::string_view bytes, KeyDecodeOptions options) {
  if (bytes.empty()) return {};
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first == ESC) return decode_escape(bytes, options.timed_out);
  if (first == 0) return ignored(1);
  if (first == 127) return key(8, 1);
  if (first >= 0x80 && options.utf8) return decode_utf8_key(bytes, options.timed_out);
  return key(first, 1);
}
