// The caller's character set on bytes alone: the setting's names, text on
// its way out, keys on their way in (whole or split anywhere), and the
// question to the terminal answered, answered by the other kind of terminal
// and never answered.
#include "codecs/caller_charset.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

constexpr std::string_view QUESTION = "\x1b[H\xE2\x94\x82\x1b[6n";
constexpr std::string_view WIPE = "\x1b[H\x1b[K";

std::string keys_of(CallerCharset& charset, std::string_view bytes) {
  std::string keys;
  EXPECT_EQ(charset.feed(bytes, keys), "");
  return keys;
}

TEST(CallerCharset, SettingNames) {
  const std::pair<const char*, std::optional<Charset>> cases[] = {
      {"", Charset::cp437},     {"cp437", Charset::cp437}, {"CP437", Charset::cp437},
      {"utf8", Charset::utf8},  {"UTF8", Charset::utf8},   {"auto", Charset::ask},
      {"Auto", Charset::ask},   {"utf-8", std::nullopt},   {"latin1", std::nullopt},
      {"cp437 ", std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(charset_setting(value), expected) << value;
}

TEST(CallerCharset, TextGoesOutInTheCallersSet) {
  const std::string frame = "\x1b[2;1f\x1b[0;37m\xDA\xC4\xBF \xB3 caf\x82\r\n";
  EXPECT_EQ(CallerCharset(Charset::cp437).encode(frame), frame);
  EXPECT_EQ(CallerCharset(Charset::utf8).encode(frame), "\x1b[2;1f\x1b[0;37m┌─┐ │ café\r\n");
  EXPECT_EQ(CallerCharset(Charset::cp437).start(), "");
  EXPECT_EQ(CallerCharset(Charset::utf8).start(), "");
}

TEST(CallerCharset, Utf8KeysComeBackAsCodePage437) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"abc\r", "abc\r"},
      {"\x1b[A", "\x1b[A"},     // a cursor key passes whole
      {"JOSÉ", "JOS\x90"},      // É
      {"é│░", "\x82\xB3\xB0"},  // é, a box side, a shade
      {"a€b", "ab"},            // no such glyph: no key
      {"\xC3"
       "a",
       "a"},                     // a lead byte broken off
      {"x\x80y\xFF", "xy"},      // stray bytes
      {"\xED\xA0\x80z", "z"},    // a surrogate
      {"\xC2\xA0", "\xFF"},      // the no-break space is 255
      {"\xED\xC3\xA9", "\x82"},  // a lead byte broken off by the next
  };
  for (const auto& [typed, expected] : cases) {
    CallerCharset whole(Charset::utf8);
    EXPECT_EQ(keys_of(whole, typed), expected) << typed;
    CallerCharset bytewise(Charset::utf8);
    std::string keys;
    for (char c : typed) keys += keys_of(bytewise, std::string_view(&c, 1));
    EXPECT_EQ(keys, expected) << typed << " byte by byte";
    for (size_t at = 1; at < typed.size(); ++at) {
      CallerCharset split(Charset::utf8);
      std::string halves = keys_of(split, typed.substr(0, at));
      halves += keys_of(split, typed.substr(at));
      EXPECT_EQ(halves, expected) << typed << " split at " << at;
    }
  }
  CallerCharset cp437(Charset::cp437);
  EXPECT_EQ(keys_of(cp437, "\x82\xB3\xFF"), "\x82\xB3\xFF");
}

TEST(CallerCharset, APurgeDropsACharacterCutOff) {
  CallerCharset charset(Charset::utf8);
  EXPECT_EQ(keys_of(charset, "\xE2\x94"), "");
  charset.purge();
  EXPECT_EQ(keys_of(charset, "\x82y"), "y");
}

struct Answer {
  const char* name;
  std::string_view reply;
  bool utf8;
};

void PrintTo(const Answer& answer, std::ostream* out) {
  *out << answer.name;
}

class CharsetAnswer : public ::testing::TestWithParam<Answer> {};

// Keys typed before and after the answer, which comes in two pieces: held
// back, then read in the set the answer gave, the answer itself taken out.
TEST_P(CharsetAnswer, DecidesTheSetAndLetsTheKeysThrough) {
  CallerCharset charset(Charset::ask);
  EXPECT_EQ(charset.start(), QUESTION);
  std::string keys;
  const std::string reply(GetParam().reply);
  const std::string before = "q\xC3\xA9";  // a UTF-8 é, or two code page 437 bytes
  EXPECT_EQ(charset.feed(before + reply.substr(0, 4), keys), "");
  EXPECT_TRUE(charset.asking());
  EXPECT_EQ(keys, "");
  EXPECT_EQ(charset.feed(reply.substr(4) + "z", keys), WIPE);
  EXPECT_FALSE(charset.asking());
  EXPECT_EQ(charset.utf8(), GetParam().utf8);
  EXPECT_EQ(keys, GetParam().utf8 ? "q\x82z" : "q\xC3\xA9z");
  std::string more;
  EXPECT_EQ(charset.give_up(more), "");  // decided already
  EXPECT_EQ(more, "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, CharsetAnswer,
                         ::testing::Values(Answer{"Utf8", "\x1b[1;2R", true},
                                           Answer{"Utf8Wide", "\x1b[1;3R", true},
                                           Answer{"Cp437", "\x1b[1;4R", false},
                                           Answer{"SomethingElse", "\x1b[24;1R", false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CallerCharset, NoAnswerIsCodePage437WithTheKeysHeldBack) {
  CallerCharset charset(Charset::ask);
  (void)charset.start();
  std::string keys;
  EXPECT_EQ(charset.feed("ab\x1b[1;", keys), "");  // a report begun, never ended
  EXPECT_EQ(keys, "");
  EXPECT_EQ(charset.give_up(keys), WIPE);
  EXPECT_FALSE(charset.asking());
  EXPECT_FALSE(charset.utf8());
  EXPECT_EQ(keys, "ab\x1b[1;");
  EXPECT_EQ(keys_of(charset, "\xB3"), "\xB3");
}

TEST(CallerCharset, OnlyAWholeCursorReportCounts) {
  EXPECT_FALSE(find_cursor_report("\x1b[12R"));
  EXPECT_FALSE(find_cursor_report("\x1b[;4R"));
  EXPECT_FALSE(find_cursor_report("\x1b[1;R"));
  EXPECT_FALSE(find_cursor_report("\x1b[1;4"));
  EXPECT_FALSE(find_cursor_report("\x1b[12345;4R"));
  const auto report = find_cursor_report("\x1b[A\x1b[\x1b[12;34Rx");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->at, 5u);
  EXPECT_EQ(report->length, 8u);
  EXPECT_EQ(report->column, 34);
}

}  // namespace
