// The caller's character set through the real program: a UTF-8 caller sees
// the cells a code page 437 caller sees, his UTF-8 keys reach the game as
// the code page's bytes, `auto` asks the terminal (and gives up in time on
// one that never answers), and the sysop's mirror draws its boxes where the
// service started without a locale.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "data/game_state.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/program.h"
#include "tests/harness/typing.h"

namespace {

using harness::Cell;
using harness::LaunchOptions;
using harness::Program;
using harness::ScratchDir;
using harness::Side;
using harness::VirtualScreen;

constexpr std::string_view QUESTION = "\x1b[H\xE2\x94\x82\x1b[6n";

struct Shown {
  std::vector<Cell> cells;  // row by row
  std::string raw;          // every byte the caller's line carried
};

std::vector<Cell> cells_of(const VirtualScreen& screen) {
  std::vector<Cell> cells;
  for (int row = 1; row <= 24; ++row)
    for (int column = 1; column <= 80; ++column) cells.push_back(screen.cell(row, column));
  return cells;
}

// A new caller's first main screen on the line, as `options` set it up.
Shown first_main_screen(LaunchOptions options) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  Program door(dir, std::move(options));
  Shown shown;
  EXPECT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  shown.cells = cells_of(door.screen(Side::line));
  shown.raw = door.raw(Side::line);
  door.type(Side::line, "q");
  EXPECT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  return shown;
}

LaunchOptions caller(const std::string& charset, bool utf8_terminal, bool answers = true) {
  LaunchOptions options = harness::door_options(true);
  if (!charset.empty()) options.env = {{"ZELMOR_CHARSET", charset}};
  options.line_utf8 = utf8_terminal;
  options.line_answers = answers;
  return options;
}

const Shown& cp437_caller() {
  static const Shown shown = first_main_screen(caller("", false));
  return shown;
}

void expect_same_cells(const std::vector<Cell>& got, const std::vector<Cell>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    const int row = static_cast<int>(i / 80) + 1;
    const int column = static_cast<int>(i % 80) + 1;
    ASSERT_EQ(got[i].text, expected[i].text) << row << "," << column;
    ASSERT_EQ(got[i].fg, expected[i].fg) << row << "," << column;
    ASSERT_EQ(got[i].bg, expected[i].bg) << row << "," << column;
    ASSERT_EQ(got[i].bright, expected[i].bright) << row << "," << column;
  }
}

TEST(Charset, AUtf8CallerSeesTheCellsOfACp437Caller) {
  const Shown& cp437 = cp437_caller();
  ASSERT_NE(cp437.raw.find('\xDA'), std::string::npos) << "the default draws in code page 437";
  EXPECT_EQ(cp437.raw.find("\x1b[6n"), std::string::npos) << "the default asks nothing";
  const Shown utf8 = first_main_screen(caller("utf8", true));
  expect_same_cells(utf8.cells, cp437.cells);
  EXPECT_NE(utf8.raw.find("┌─"), std::string::npos);
  EXPECT_EQ(utf8.raw.find('\xDA'), std::string::npos);
}

struct Terminal {
  const char* name;
  bool utf8;
  bool answers;
  bool takes_utf8;  // what the door should decide
};

void PrintTo(const Terminal& terminal, std::ostream* out) {
  *out << terminal.name;
}

class AutoCharset : public ::testing::TestWithParam<Terminal> {};

TEST_P(AutoCharset, AsksTheTerminalAndDrawsInItsSet) {
  const Terminal& terminal = GetParam();
  const Shown shown = first_main_screen(caller("auto", terminal.utf8, terminal.answers));
  EXPECT_TRUE(shown.raw.starts_with(QUESTION)) << harness::escape_bytes(shown.raw.substr(0, 20));
  EXPECT_EQ(shown.raw.find("┌─") != std::string::npos, terminal.takes_utf8);
  EXPECT_EQ(shown.raw.find('\xDA') != std::string::npos, !terminal.takes_utf8);
  // A terminal that shows what it is sent sees the screen it should.
  if (terminal.utf8 == terminal.takes_utf8) expect_same_cells(shown.cells, cp437_caller().cells);
}

INSTANTIATE_TEST_SUITE_P(Terminals, AutoCharset,
                         ::testing::Values(Terminal{"Utf8Answers", true, true, true},
                                           Terminal{"Cp437Answers", false, true, false},
                                           // The bound: the door goes on without an answer.
                                           Terminal{"Utf8Silent", true, false, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// A name with a letter outside ASCII, typed on a UTF-8 terminal, finds the
// account whose name holds that letter in code page 437, and both screens
// show it.
TEST(Charset, Utf8KeysReachTheGameAsCodePage437) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN", true));
  std::string config = dir.read_file("ZELMOR.CFG").value();
  config[42 + 2 * (CV_ACCOUNT_COUNT - 1)] = 2;  // the count's low byte
  dir.write_file("ZELMOR.CFG", config);
  dir.write_file("ZLMRUSER.DAT",
                 harness::account_record("JOHN", 100) + harness::account_record("JOS\x90", 5));
  Program door(dir, caller("utf8", true));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  auto row_24_has = [&](const std::string& text) {
    return harness::prompt_shows(door, Side::line, text);
  };
  ASSERT_TRUE(harness::type_until(door, "x", row_24_has("Transfer How Much")));
  harness::answer(door, "10", row_24_has("Transfer To [Full or Partial Name]?"));
  std::string typed;
  for (const std::string key : {"J", "O", "S", "É"}) {
    typed += key;
    ASSERT_TRUE(harness::type_until(door, key, row_24_has("Name]? " + typed))) << typed;
  }
  ASSERT_TRUE(harness::type_until(door, "\r", row_24_has("Do You Mean JOSÉ [Y/N]?")));
  EXPECT_TRUE(door.wait_for_row(Side::local, 24, "Do You Mean JOSÉ [Y/N]?"));
  ASSERT_TRUE(harness::type_until(door, "n", row_24_has("Aborting Transfer.")));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  door.type(Side::line, "q");
  ASSERT_TRUE(door.wait_for_exit());
}

// A service without LANG: the mirror is UTF-8, so the sysop sees the
// caller's boxes and not the bytes of a code page.
TEST(Charset, TheMirrorWithoutALocaleShowsTheCallersCells) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  LaunchOptions options = harness::door_options(true);
  options.unset = {"LANG"};
  Program door(dir, options);
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  ASSERT_TRUE(door.wait_for_row(Side::local, 24, "Select Command"));
  EXPECT_NE(door.raw(Side::local).find("┌─"), std::string::npos);
  expect_same_cells(cells_of(door.screen(Side::local)), cells_of(door.screen(Side::line)));
  door.type(Side::line, "q");
  ASSERT_TRUE(door.wait_for_exit());
}

}  // namespace
