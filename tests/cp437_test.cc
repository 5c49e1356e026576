// The code page 437 table: the frame characters the screens draw with, the
// pass-through of control characters, and a round trip of every byte.
#include "codecs/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/cp437_support.h"

namespace {

TEST(Cp437, FrameAndSampleGlyphs) {
  // 255 is the no-break space, written as an escape because it would look like a plain space here.
  const std::pair<unsigned char, const char*> cases[] = {
      {196, "─"}, {218, "┌"}, {191, "┐"}, {179, "│"}, {195, "├"},      {180, "┤"}, {192, "└"},
      {217, "┘"}, {128, "Ç"}, {130, "é"}, {155, "¢"}, {158, "₧"},      {176, "░"}, {219, "█"},
      {224, "α"}, {227, "π"}, {248, "°"}, {254, "■"}, {255, "\u00a0"},
  };
  for (const auto& [byte, utf8] : cases)
    EXPECT_EQ(cp437_to_utf8(std::string(1, static_cast<char>(byte))), utf8) << int(byte);
}

TEST(Cp437, ControlsAndAsciiPassAsThemselves) {
  std::string all_low;
  // Appending byte by byte gets the NUL into the string, where a plain literal would end at it.
  for (int byte = 0; byte < 128; ++byte) all_low += static_cast<char>(byte);
  EXPECT_EQ(cp437_to_utf8(all_low), all_low);
}

TEST(Cp437, VideoGlyphsShowControlBytesAsPictures) {
  EXPECT_EQ(cp437_glyphs_to_utf8(std::string("\x01\x02\x03\x7f", 4)), "☺☻♥⌂");
  // NUL has no picture and shows as a space.
  EXPECT_EQ(cp437_glyphs_to_utf8(std::string(1, '\0')), " ");
  EXPECT_EQ(cp437_glyphs_to_utf8("\x1b[2J"), "←[2J");
}

TEST(Cp437, EveryByteRoundTripsAndGlyphsAreDistinct) {
  std::set<char32_t> seen;
  std::string high;
  for (int byte = 128; byte < 256; ++byte) {
    high += static_cast<char>(byte);
    // The insert fails on a glyph already seen; two bytes sharing one could not both be mapped
    // back.
    EXPECT_TRUE(seen.insert(cp437_glyph(static_cast<unsigned char>(byte))).second) << byte;
  }
  EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(high)), high);
  // This starts at 1 because byte 0 shows as a space, just like byte 32, so it has no way back of
  // its own.
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(cp437_from_unicode(cp437_glyph(static_cast<unsigned char>(byte))),
              static_cast<unsigned char>(byte))
        << byte;
  }
}

TEST(Cp437, Utf8WithoutAGlyphOrMalformedBecomesQuestionMarks) {
  // A valid character without a glyph costs one question mark for all its three bytes, while the
  // malformed inputs below give one for each byte.
  EXPECT_EQ(utf8_to_cp437("a€b"), "a?b");
  EXPECT_EQ(utf8_to_cp437("\xc3"), "?");            // cut off
  EXPECT_EQ(utf8_to_cp437("\xc0\xaf"), "??");       // overlong
  EXPECT_EQ(utf8_to_cp437("\xed\xa0\x80"), "???");  // a surrogate
  EXPECT_EQ(utf8_to_cp437("x\x80y"), "x?y");        // stray continuation
}

TEST(Cp437, DecodeUtf8ReportsNeedForMoreBytes) {
  // Length 0 means the sequence is good so far but incomplete: E2 announces three bytes and only
  // two are there. Adding 80 completes U+2500.
  EXPECT_EQ(decode_utf8("\xe2\x94").length, 0u);
  const Utf8Char line = decode_utf8("\xe2\x94\x80");
  EXPECT_EQ(line.code_point, U'\u2500');
  EXPECT_EQ(line.length, 3u);
  EXPECT_EQ(decode_utf8("\xf0\x9f\x98\x80").code_point, U'\U0001F600');
}

}  // namespace
