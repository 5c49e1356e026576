// Help for the menu keys in rows 22 to 24: which keys have entries and how
// many lines, where "Press A Key To Continue" lands after each entry's last
// line, what is erased afterwards, and a key without help.
#include "screens/help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/game_state.h"
#include "tests/fakes/fake_env.h"
#include "tests/harness/test_names.h"
#include "tests/rendered_console.h"

namespace {

TEST(HelpTexts, EveryMenuKeyHasItsNumberOfLinesAndNoOtherKeyHasAny) {
  struct Case {
    char key;
    int lines;
  };
  const Case cases[] = {{'W', 3}, {'D', 3}, {'X', 3}, {'R', 2}, {'H', 3},
                        {'T', 2}, {'P', 3}, {'B', 3}, {'V', 2}, {'J', 2},
                        {'S', 2}, {'L', 2}, {'C', 2}, {'?', 1}, {'Q', 1}};
  std::size_t longest = 0;
  for (const Case& c : cases) {
    const HelpEntry* entry = help_entry(c.key);
    ASSERT_NE(entry, nullptr) << c.key;
    EXPECT_EQ(entry->line_count, c.lines) << c.key;
    for (int k = 0; k < entry->line_count; ++k)
      longest = std::max(longest, entry->lines[static_cast<std::size_t>(k)].size());
  }
  // Text starts in column 2, so a line of 77 characters ends in column 78, just short of the marks
  // in columns 79 and 80.
  EXPECT_EQ(longest, 77u);
  // Lowercase q and w are in this list although Q and W have entries: the lookup takes capitals,
  // and show_help has to convert the typed key first.
  for (char key : std::string("AEZ05 qw\r"))
    EXPECT_EQ(help_entry(key), nullptr) << static_cast<int>(key);
}

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starting the run at the fake clock's present time leaves the whole 3600 seconds, so the key
    // waits in show_help don't end it for lack of time.
    game.run.start_time_of_day = static_cast<int32_t>(env.clock.now);
    game.run.time_budget = 3600;
  }
  FakeEnv env;
};

struct ShownCase {
  const char* key;  // as typed
  std::vector<std::string> lines;
};

void PrintTo(const ShownCase& c, std::ostream* os) {
  *os << "key " << c.key;
}

// Row `row` as it should read: `text` from column 2, the marks the main
// screen left in columns 79-80 of rows 22 and 23, trailing blanks dropped.
std::string expected_row(int row, const std::string& text) {
  std::string cells(80, ' ');
  // Index 78 is column 79. Row 24 has no marks, so with empty text it shrinks to an empty string,
  // while rows 22 and 23 keep 78 blanks and XY.
  if (row != 24) cells.replace(78, 2, "XY");
  cells.replace(1, text.size(), text);
  while (!cells.empty() && cells.back() == ' ') cells.pop_back();
  return cells;
}

class HelpShown : public HelpTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(HelpShown, TheEntryStandsInRows22To24UntilAKeyAndIsThenErased) {
  const ShownCase& c = GetParam();
  // The marks are drawn before the help so that an erase running past column 78 shows up as a
  // missing XY.
  env.console.write("\x1b[22;79fXY\x1b[23;79fXY");
  // Both keys are queued beforehand because show_help runs to its end in one call: the first
  // answers the question, the space ends the wait after the entry.
  env.console.type(std::string(c.key) + " ");
  show_help();

  const RenderedConsole shown(shown_at_key_wait(env.console.written, 1));
  const std::size_t count = c.lines.size();
  for (std::size_t k = 1; k <= 3; ++k) {
    const int row = 21 + static_cast<int>(k);
    std::string text = k <= count ? c.lines[k - 1] : "";
    // For j, count is 2 and the second string is empty: row 23 reads just the prompt and row 24
    // stays blank.
    if (k == count) text += "Press A Key To Continue";
    EXPECT_EQ(shown.screen.row_text(row), expected_row(row, text)) << "row " << row;
  }
  const harness::Cell text = shown.screen.cell(22, 2);
  EXPECT_EQ(text.fg, 2);
  EXPECT_TRUE(text.bright);
  // For Q the 21 characters of text fill columns 2 to 22 of row 22, so the P is due at column 23.
  const harness::Cell request =
      shown.screen.cell(21 + static_cast<int>(count), 2 + static_cast<int>(c.lines.back().size()));
  EXPECT_EQ(request.text, "P");
  EXPECT_EQ(request.fg, 6);

  const RenderedConsole after(env.console.written);
  for (int row = 22; row <= 24; ++row)
    EXPECT_EQ(after.screen.row_text(row), expected_row(row, "")) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(
    HelpKeys, HelpShown,
    ::testing::Values(
        ShownCase{"Q", {"Exits the time bank. "}}, ShownCase{"q", {"Exits the time bank. "}},
        ShownCase{"j",
                  {"Shows who is currently in jail and their crimes. There are only 3 "
                   "cells.",
                   ""}},
        ShownCase{"W",
                  {"Used to withdraw time from your account. You are limited by the "
                   "amount of",
                   "time in your account and your maximum daily withdraw limits.", ""}},
        ShownCase{"d",
                  {"Used to deposit time into your account for later use. Any time "
                   "deposited is",
                   "deducted from your time left. You can't deposit more than this "
                   "amount. Your",
                   "account can never exceed the maximum allowed. "}}),
    harness::PrintedName());

TEST_F(HelpTest, AKeyWithoutHelpLeavesTheQuestionAndShowsNothingMore) {
  // No second key is queued, so a wait after the question would run into the inactivity limit and
  // throw EndRun.
  env.console.type("5");
  show_help();
  const std::string question = "\x1b[1;32mHelp With Which Menu Option?";
  const std::string& out = env.console.written;
  // Guards the subtraction below: with shorter output the unsigned difference would wrap and
  // substr would throw.
  ASSERT_GE(out.size(), question.size());
  EXPECT_EQ(out.substr(out.size() - question.size()), question);
  EXPECT_EQ(RenderedConsole(out).screen.row_text(24), " Help With Which Menu Option?");
}

}  // namespace
