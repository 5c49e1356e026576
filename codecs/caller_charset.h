// The caller's character set. The program draws in code page 437, which is
// what a BBS terminal shows and what Synchronet and ENiGMA½ translate for
// their UTF-8 callers themselves; a caller whose terminal is UTF-8 on a host
// that translates nothing (a direct caller, WWIV, Mystic) would see broken
// boxes. The sysop names the caller's set in ZELMOR_CHARSET:
//   cp437   the bytes as the program draws them (also unset or empty)
//   utf8    every byte above 127 goes out as the UTF-8 of its glyph, and
//           the caller's UTF-8 characters come back as the code page 437
//           bytes the game reads
//   auto    the terminal is asked when the line opens: the cursor goes home,
//           one box character goes out in UTF-8 and the terminal reports
//           where its cursor stands. A UTF-8 terminal drew one character
//           (column 2, or 3 where it draws that box wide), a code page 437
//           terminal three; any other answer, or none within the bound the
//           line allows, is code page 437.
// Pure: bytes in, bytes out, so a test or a fuzzer feeds it bytes alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class Charset { cp437, utf8, ask };

// ZELMOR_CHARSET's value, case ignored; nothing for a value that names no
// set.
std::optional<Charset> charset_setting(std::string_view value);

class CallerCharset {
 public:
  explicit CallerCharset(Charset setting = Charset::cp437);

  // What to send as the line opens: the question for `ask`, else nothing.
  std::string start() const;
  // True while the terminal's answer is awaited. What the caller types
  // meanwhile is held back until the set is known.
  bool asking() const { return asking_; }
  // No answer came within the bound: code page 437 from now on. The held
  // keys go to `keys`; returns what to send to wipe the question's trace.
  std::string give_up(std::string& keys);
  bool utf8() const { return utf8_; }

  // Text for the caller's terminal: code page 437 in, the caller's set out.
  std::string encode(std::string_view cp437) const;
  // Takes the next bytes from the caller, which may end inside a character
  // or inside the answer, and appends his keys to `keys` as code page 437
  // bytes. A character the code page lacks, and a malformed byte, are no
  // key. Returns what to send to the caller: the wipe of the question's
  // trace once the answer came, else nothing.
  std::string feed(std::string_view bytes, std::string& keys);
  // Drops a character cut off at the end of what arrived (the line's input
  // is being discarded).
  void purge() { partial_.clear(); }

 private:
  void decode(std::string_view bytes, std::string& keys);

  bool utf8_ = false;
  bool asking_ = false;
  std::string held_;     // the caller's bytes while the answer is awaited
  std::string partial_;  // the start of a UTF-8 character
};

// The column a cursor position report in `bytes` gives (ESC [ row ; column
// R), with where it starts and its length; nothing when `bytes` holds no
// complete one.
struct CursorReport {
  size_t at = 0;
  size_t length = 0;
  int column = 0;
};
std::optional<CursorReport> find_cursor_report(std::string_view bytes);
