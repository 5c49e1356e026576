// Turning the bytes a terminal sends for a keystroke into the key code a PC
// keyboard BIOS would report: 1-255 for a character, 256 + scan code for a
// function or cursor key. The sysop's terminal sends escape sequences for
// those keys, and a sequence may arrive split across reads, so decoding is a
// pure function that can also answer "not yet": the console decides a lone
// ESC by a short timer.
#pragma once

#include <cstddef>
#include <string_view>

// BIOS codes of the extended keys the decoder produces.
constexpr int KEY_CODE_F1 = 256 + 59;  // F2..F10 follow: 316..324
constexpr int KEY_CODE_F11 = 256 + 133;
constexpr int KEY_CODE_F12 = 256 + 134;
constexpr int KEY_CODE_HOME = 256 + 71;
constexpr int KEY_CODE_UP = 256 + 72;
constexpr int KEY_CODE_PAGE_UP = 256 + 73;
constexpr int KEY_CODE_LEFT = 256 + 75;
constexpr int KEY_CODE_RIGHT = 256 + 77;
constexpr int KEY_CODE_END = 256 + 79;
constexpr int KEY_CODE_DOWN = 256 + 80;
constexpr int KEY_CODE_PAGE_DOWN = 256 + 81;
constexpr int KEY_CODE_INSERT = 256 + 82;
constexpr int KEY_CODE_DELETE = 256 + 83;

enum class KeyStatus {
  none,     // no bytes
  key,      // `code` is a key; `length` bytes make it
  ignored,  // `length` bytes make a key the program has no code for
  partial,  // the bytes so far begin a key; more are needed to tell
};

struct DecodedKey {
  KeyStatus status = KeyStatus::none;
  int code = 0;
  size_t length = 0;
};

struct KeyDecodeOptions {
  // The terminal sends UTF-8: a multi-byte character becomes its code page
  // 437 byte (or is ignored when the code page lacks it).
  bool utf8 = false;
  // Nothing more arrived within the escape time: what would be partial is
  // decided now (a lone ESC is the Escape key, 27).
  bool timed_out = false;
};

// Decodes the first key in `bytes`. Returns `partial` only when the bytes so
// far are a proper prefix of a key and `timed_out` is false. An escape
// sequence is always one key: a known one gives its BIOS code, an unknown
// complete one is `ignored` as a whole. DEL (127) gives 8, the backspace the
// program expects; NUL is ignored because 0 means "no key".
DecodedKey decode_key(std::string_view bytes, KeyDecodeOptions options = {});
