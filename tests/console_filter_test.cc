// The console filter on tables of byte strings: the program's own sequences
// reach the sysop's terminal, nothing else that could act on it does, and
// the result does not depend on how the stream was split.
#include "codecs/console_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row feeds both table tests: the input must give exactly the output, fed whole or cut in two,
// and the label only names a failing row. The byte strings are std::string, not char pointers,
// because an input may hold a NUL, as the row of acting controls does.
struct FilterCase {
  const char* what;
  std::string input;
  std::string output;
};

// With a terminal that is not UTF-8, so the expected bytes stay readable.
std::vector<FilterCase> cases() {
  // A hex escape takes in every hex digit after it, so "\x07b" would be a single number; where a
  // digit or a letter from a to f follows, the literal is broken in two. A refused colour sequence
  // goes as a whole: ESC[1;5;31m loses its bold and red along with the blink.
  return {
      {"text", "Hello, world", "Hello, world"},
      {"cursor position f", "\x1b[24;2fDone!", "\x1b[24;2fDone!"},
      {"cursor position H", "\x1b[1;1H", "\x1b[1;1H"},
      {"bare home", "\x1b[H", "\x1b[H"},
      {"colours", "\x1b[1;32mGo\x1b[0;37m", "\x1b[1;32mGo\x1b[0;37m"},
      {"reset", "\x1b[m", "\x1b[m"},
      {"backgrounds", "\x1b[0;37;44mx\x1b[;1m", "\x1b[0;37;44mx\x1b[;1m"},
      {"conceal and blink", "\x1b[8ma\x1b[5mb", "ab"},
      {"a hostile attribute among colours", "\x1b[1;5;31mx", "x"},
      {"reverse, underline and faint", "\x1b[7m\x1b[4m\x1b[2mx", "x"},
      {"extended colours", "\x1b[38;5;196m\x1b[48;2;0;0;0mx", "x"},
      {"colour with leading zeros", "\x1b[0001mx", "x"},
      {"clear homes the cursor", "\x1b[2J", "\x1b[2J\x1b[H"},
      {"cursor show and hide", "\x1b[?25l\x1b[?25h", "\x1b[?25l\x1b[?25h"},
      {"line ends, backspace and tab", "a\r\nb\b \b\tc", "a\r\nb\b \b\tc"},
      {"device status query", "a\x1b[6nb", "ab"},
      {"other erase", "\x1b[0J\x1b[K\x1b[2K", ""},
      {"cursor moves", "\x1b[5A\x1b[s\x1b[u", ""},
      {"private modes", "\x1b[?1049h\x1b[?1000h\x1b[?25;1h", ""},
      {"clear with extra parameter", "\x1b[2;3J", ""},
      {"SGR with a private marker", "\x1b[>4;2m", ""},
      {"OSC ended by BEL",
       "a\x1b]0;owned\x07"
       "b",
       "ab"},
      {"OSC ended by ST", "a\x1b]52;c;AAAA\x1b\\b", "ab"},
      {"DCS", "a\x1bPq#0;2;0;0;0\x1b\\b", "ab"},
      {"APC and PM", "\x1b_x\x1b\\\x1b^y\x1b\\z", "z"},
      {"unterminated OSC ends at the next sequence", "\x1b]0;x\x1b[1;1Hok", "\x1b[1;1Hok"},
      {"two-byte escapes",
       "a\x1b"
       "c\x1b"
       "7\x1b"
       "8\x1b=b",
       "ab"},
      {"charset designation", "a\x1b(0q\x1b)Bb", "aqb"},
      {"controls that act", std::string("a\x07\x05\x0e\x0f\x0b\x0c\x00\x7f", 9) + "b", "ab"},
      {"CAN ends a sequence", "\x1b[1;1\x18x", "x"},
      {"control inside a sequence breaks it off", "\x1b[12\rx", "\rx"},
      {"ESC inside a sequence starts another", "\x1b[12\x1b[2J", "\x1b[2J\x1b[H"},
      {"overlong parameters", "\x1b[" + std::string(100, '1') + "mx", "x"},
      {"C1 bytes on an 8-bit terminal",
       "a\x9b"
       "6n\x90"
       "b\xc4\xb3",
       "a?6n?b\xc4\xb3"},
  };
}

TEST(ConsoleFilter, WholeStream) {
  for (const FilterCase& c : cases()) {
    // The filter remembers an unfinished sequence between calls, so each row gets a new one.
    ConsoleFilter filter(false);
    EXPECT_EQ(filter.feed(c.input), c.output) << c.what;
  }
}

TEST(ConsoleFilter, SameResultAtEverySplitPoint) {
  for (const FilterCase& c : cases()) {
    // Both ends count: a three-byte input is cut at 0, 1, 2 and 3, so an empty first or second
    // piece is tried too.
    for (size_t cut = 0; cut <= c.input.size(); ++cut) {
      ConsoleFilter filter(false);
      std::string output = filter.feed(c.input.substr(0, cut));
      // Only the joined output is compared, since a held-back sequence may come out with either
      // piece.
      output += filter.feed(c.input.substr(cut));
      EXPECT_EQ(output, c.output) << c.what << " cut at " << cut;
    }
  }
}

TEST(ConsoleFilter, StateCarriesAcrossWritesInPieces) {
  ConsoleFilter filter(false);
  // The x comes out at once, but ESC[2 is held until the final f shows whether the sequence is
  // allowed; then all of it is released together.
  EXPECT_EQ(filter.feed("x\x1b[2"), "x");
  EXPECT_EQ(filter.feed("4;"), "");
  EXPECT_EQ(filter.feed("2fy"), "\x1b[24;2fy");
}

TEST(ConsoleFilter, Utf8TerminalGetsGlyphs) {
  ConsoleFilter filter(true);
  EXPECT_EQ(filter.feed("\x1b[0;37m\xda\xc4\xbf\r\n\xb3 \xb3"), "\x1b[0;37m┌─┐\r\n│ │");
  EXPECT_EQ(filter.feed("\x9b"
                        "6n"),
            "¢6n");  // 155 is just a glyph here
  // Even where glyphs are available, BEL and SO in the stream are dropped, not drawn.
  EXPECT_EQ(filter.feed(std::string("\x07\x0e", 2)), "");
}

TEST(ConsoleFilter, AllowedSequences) {
  EXPECT_TRUE(console_sequence_allowed("24;2", 'f'));
  EXPECT_TRUE(console_sequence_allowed("", 'H'));
  EXPECT_TRUE(console_sequence_allowed("0;1;33", 'm'));
  EXPECT_TRUE(console_sequence_allowed("2", 'J'));
  EXPECT_TRUE(console_sequence_allowed("?25", 'l'));
  // Parameters and final byte are judged together: ?25 passes with l but not with m, and 25
  // without its question mark fails with h.
  EXPECT_FALSE(console_sequence_allowed("?25", 'm'));
  EXPECT_FALSE(console_sequence_allowed("", 'J'));
  EXPECT_FALSE(console_sequence_allowed("25", 'h'));
  EXPECT_FALSE(console_sequence_allowed("6", 'n'));
  EXPECT_FALSE(console_sequence_allowed("1", 't'));
}

TEST(ConsoleFilter, AttributeColours) {
  // The low three bits pick the foreground, bit 3 adds the 1 for bright, and bits 4 to 6 pick the
  // background. Red and blue swap places between the two numberings: 0x1F has background 1, blue,
  // which is 44, and 0x4A has background 4, red, which is 41.
  const std::pair<int, const char*> cases[] = {
      {0x07, "\x1b[0;37;40m"},    // light grey on black
      {0x0E, "\x1b[0;1;33;40m"},  // yellow (bright brown)
      {0x1F, "\x1b[0;1;37;44m"},  // bright white on blue
      {0x4A, "\x1b[0;1;32;41m"},  // bright green on red
      {0x03, "\x1b[0;36;40m"},    // cyan
      {0x06, "\x1b[0;33;40m"},    // brown
      {0x8C, "\x1b[0;1;31;40m"},  // blink bit: normal background
  };
  for (const auto& [attribute, sgr] : cases) EXPECT_EQ(attribute_sgr(attribute), sgr) << attribute;
}

TEST(ConsoleFilter, VideoWriteKeepsTheCursorAndShowsEveryByte) {
  // Row, column, text and attribute go in; 14 is 0x0E, hence 0;1;33;40. ESC 7 and ESC 8 around the
  // write save and restore the cursor.
  EXPECT_EQ(video_write_sequence(1, 34, "ZELLMOOR v0.9", 14, true),
            "\x1b"
            "7\x1b[1;34H\x1b[0;1;33;40mZELLMOOR v0.9\x1b[0m\x1b"
            "8");
  // The ESC in the text is drawn as an arrow, so [2J stays visible text and clears nothing.
  EXPECT_EQ(video_write_sequence(5, 5, "\xc4\x1b[2J", 7, true),
            "\x1b"
            "7\x1b[5;5H\x1b[0;37;40m─←[2J\x1b[0m\x1b"
            "8");
  // The explicit length keeps the final NUL, which becomes a space.
  EXPECT_EQ(console_glyphs(std::string("a\x1b\x9b\xc4\0", 5), false), "a??\xc4 ");
}

}  // namespace
