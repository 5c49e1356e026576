// The key decoder on tables of byte strings: what the sysop's terminal
// sends for each key, sequences cut short, and what must never leak out of
// an escape sequence as typed characters.
#include "codecs/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One input and what the decoder makes of its first key. `length` is how many bytes that key takes
// up, which can be fewer than `bytes` holds: "Qx" gives Q with length 1.
struct KeyCase {
  std::string bytes;
  int code;
  size_t length;
};

void expect_key(const KeyCase& c, KeyDecodeOptions options = {}) {
  const DecodedKey key = decode_key(c.bytes, options);
  EXPECT_EQ(key.status, KeyStatus::key) << testing::PrintToString(c.bytes);
  EXPECT_EQ(key.code, c.code) << testing::PrintToString(c.bytes);
  EXPECT_EQ(key.length, c.length) << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, PlainBytesAreCharacters) {
  // Delete (0x7f) gives 8, the same as Backspace. Bytes above 127 must come out as 196 and 255,
  // not as the negative numbers a signed char would yield.
  const KeyCase cases[] = {
      {"a", 'a', 1},  {"Qx", 'Q', 1}, {"\r", 13, 1},  {"\n", 10, 1},     {"\b", 8, 1},
      {"\x7f", 8, 1}, {"\t", 9, 1},   {"\x03", 3, 1}, {"\xc4", 0xC4, 1}, {"\xff", 255, 1},
  };
  for (const KeyCase& c : cases) expect_key(c);
}

TEST(KeyDecoder, EscapeSequencesGiveBiosCodes) {
  // Lengths include the ESC, and modifiers are dropped: \x1b[1;5A is six bytes and gives plain Up.
  // Function key codes are 256 plus the BIOS scan code, so F1 with scan code 59 is 315 and F10
  // with 68 is 324.
  const KeyCase cases[] = {
      // Cursor keys, normal and application mode, with and without modifiers.
      {"\x1b[A", KEY_CODE_UP, 3},
      {"\x1b[B", KEY_CODE_DOWN, 3},
      {"\x1b[C", KEY_CODE_RIGHT, 3},
      {"\x1b[D", KEY_CODE_LEFT, 3},
      {"\x1b[H", KEY_CODE_HOME, 3},
      {"\x1b[F", KEY_CODE_END, 3},
      {"\x1bOA", KEY_CODE_UP, 3},
      {"\x1bOD", KEY_CODE_LEFT, 3},
      {"\x1bOH", KEY_CODE_HOME, 3},
      {"\x1bOF", KEY_CODE_END, 3},
      {"\x1b[1;5A", KEY_CODE_UP, 6},
      {"\x1b[1;2D", KEY_CODE_LEFT, 6},
      // Editing keys.
      {"\x1b[1~", KEY_CODE_HOME, 4},
      {"\x1b[2~", KEY_CODE_INSERT, 4},
      {"\x1b[3~", KEY_CODE_DELETE, 4},
      {"\x1b[4~", KEY_CODE_END, 4},
      {"\x1b[5~", KEY_CODE_PAGE_UP, 4},
      {"\x1b[6~", KEY_CODE_PAGE_DOWN, 4},
      {"\x1b[7~", KEY_CODE_HOME, 4},
      {"\x1b[8~", KEY_CODE_END, 4},
      {"\x1b[3;5~", KEY_CODE_DELETE, 6},
      // Function keys in every common spelling.
      {"\x1bOP", 315, 3},
      {"\x1bOQ", 316, 3},
      {"\x1bOR", 317, 3},
      {"\x1bOS", 318, 3},
      {"\x1b[11~", 315, 5},
      {"\x1b[12~", 316, 5},
      {"\x1b[13~", 317, 5},
      {"\x1b[14~", 318, 5},
      {"\x1b[15~", 319, 5},
      {"\x1b[17~", 320, 5},
      {"\x1b[18~", 321, 5},
      {"\x1b[19~", 322, 5},
      {"\x1b[20~", 323, 5},
      {"\x1b[21~", 324, 5},
      {"\x1b[[A", 315, 4},
      {"\x1b[[B", 316, 4},
      {"\x1b[[E", 319, 4},
      {"\x1b[1;5P", 315, 6},
      {"\x1bO5P", 315, 4},
      // Application keypad.
      {"\x1bOM", 13, 3},
      {"\x1bOp", '0', 3},
      {"\x1bOy", '9', 3},
      {"\x1bOk", '+', 3},
  };
  for (const KeyCase& c : cases) expect_key(c);
}

// The length tells a caller where the next key starts: in the last case 5 of 8 bytes are taken,
// and the cursor key behind them is left for another call.
TEST(KeyDecoder, OnlyTheFirstKeyIsTaken) {
  expect_key({"\x1b[Ax", KEY_CODE_UP, 3});
  expect_key({"\x1bOPq", 315, 3});
  expect_key({"\x1b[11~\x1b[A", 315, 5});
}

TEST(KeyDecoder, UnknownCompleteSequencesAreIgnoredWhole) {
  // Each length covers the whole sequence, since anything left over, such as the 16~ of the first
  // case, would be decoded as typed characters.
  const std::pair<std::string, size_t> cases[] = {
      {"\x1b[16~", 5}, {"\x1b[99~", 5},   {"\x1b[E", 3},     {"\x1b[Z", 3},
      {"\x1b[2A", 4},  {"\x1b[?1;2c", 7}, {"\x1b[200~", 6},  {"\x1bOE", 3},
      {"\x1b[[Z", 4},  {"\x1b[I", 3},     {"\x1b[>0;1c", 7},
  };
  for (const auto& [bytes, length] : cases) {
    const DecodedKey key = decode_key(bytes);
    EXPECT_EQ(key.status, KeyStatus::ignored) << testing::PrintToString(bytes);
    EXPECT_EQ(key.length, length) << testing::PrintToString(bytes);
  }
}

TEST(KeyDecoder, SequenceBrokenOffByAControlIsIgnoredUpToIt) {
  const DecodedKey key = decode_key("\x1b[1\r");
  EXPECT_EQ(key.status, KeyStatus::ignored);
  // ESC, [ and 1 are dropped but the carriage return is not counted, so Enter is still there for
  // the next call.
  EXPECT_EQ(key.length, 3u);
  EXPECT_EQ(decode_key("\r").code, 13);
}

TEST(KeyDecoder, OverlongSequenceDoesNotStayPartial) {
  // These 42 bytes hold no final byte. Were the answer partial, a caller waiting for the rest
  // could go on collecting without end.
  const std::string endless = "\x1b[" + std::string(40, '1');
  const DecodedKey key = decode_key(endless);
  EXPECT_EQ(key.status, KeyStatus::ignored);
  EXPECT_GT(key.length, 2u);
}

TEST(KeyDecoder, EveryProperPrefixOfASequenceIsPartial) {
  const std::string sequences[] = {"\x1b[A",    "\x1bOP",  "\x1b[11~",
                                   "\x1b[1;5A", "\x1b[[A", "\x1b[3~"};
  for (const std::string& sequence : sequences) {
    for (size_t cut = 1; cut < sequence.size(); ++cut) {
      const std::string prefix = sequence.substr(0, cut);
      EXPECT_EQ(decode_key(prefix).status, KeyStatus::partial) << testing::PrintToString(prefix);
      // Once the escape time has passed, the ESC is the Escape key and the
      // rest follows as what it is.
      const DecodedKey decided = decode_key(prefix, {.timed_out = true});
      EXPECT_EQ(decided.status, KeyStatus::key);
      EXPECT_EQ(decided.code, 27);
      EXPECT_EQ(decided.length, 1u);
    }
  }
}

// No timeout is needed here, because none of these second bytes continues a sequence. Length 1
// leaves the second byte in place, which may be an ESC that starts a sequence of its own.
TEST(KeyDecoder, EscapeBeforeAnOrdinaryCharacterIsTheEscapeKey) {
  expect_key({"\x1bx", 27, 1});
  expect_key({"\x1b\x1b", 27, 1});
  expect_key({"\x1b\r", 27, 1});
}

TEST(KeyDecoder, NothingAndNul) {
  EXPECT_EQ(decode_key("").status, KeyStatus::none);
  // Built by count because a plain "\0" literal would convert to an empty string and repeat the
  // case above. The NUL has length 1, so a caller can step past it.
  const DecodedKey nul = decode_key(std::string(1, '\0'));
  EXPECT_EQ(nul.status, KeyStatus::ignored);
  EXPECT_EQ(nul.length, 1u);
}

TEST(KeyDecoder, Utf8TerminalGivesCodePage437) {
  const KeyDecodeOptions utf8{.utf8 = true};
  expect_key({"\xc3\xa9", 130, 2}, utf8);       // é
  expect_key({"\xe2\x94\x80x", 196, 3}, utf8);  // ─
  expect_key({"\xc3\x87", 128, 2}, utf8);       // Ç
  expect_key({"a", 'a', 1}, utf8);

  EXPECT_EQ(decode_key("\xe2\x94", utf8).status, KeyStatus::partial);
  // After the timeout a cut character loses its first byte and gives no key, unlike a cut escape
  // sequence, whose ESC becomes the Escape key.
  const DecodedKey cut = decode_key("\xe2\x94", {.utf8 = true, .timed_out = true});
  EXPECT_EQ(cut.status, KeyStatus::ignored);
  EXPECT_EQ(cut.length, 1u);

  const DecodedKey no_glyph = decode_key("\xe2\x82\xac", utf8);  // €, not in the code page
  EXPECT_EQ(no_glyph.status, KeyStatus::ignored);
  EXPECT_EQ(no_glyph.length, 3u);
  // 0xFF can't occur in UTF-8, so it is ignored here although it is character 255 without the
  // option.
  EXPECT_EQ(decode_key("\xff", utf8).status, KeyStatus::ignored);
}

}  // namespace
