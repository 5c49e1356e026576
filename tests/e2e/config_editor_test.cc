// The configuration editor as the sysop meets it: `zelmor CONFIG` on a pty
// that is its controlling terminal and its standard input. The menus are
// checked cell by cell, text and PC attribute, against the layout the
// editor is designed to; edits are driven key by key and checked down to
// the bytes of ZELMOR.CFG.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/door_setup.h"
#include "tests/harness/program.h"

namespace {

using harness::LaunchOptions;
using harness::Program;
using harness::ScratchDir;
using harness::Side;
using harness::VirtualScreen;

constexpr int DEFAULT_ATTRIBUTE = 7;  // what a cleared cell shows

// A whole screen of expected cells: text and PC attribute.
class ExpectedScreen {
 public:
  ExpectedScreen() : cells_(25, std::vector<std::pair<char, int>>(81, {' ', DEFAULT_ATTRIBUTE})) {}

  void put(int row, int column, const std::string& text, int attribute) {
    for (std::size_t i = 0; i < text.size(); ++i)
      cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column) + i] = {text[i],
                                                                                     attribute};
  }

  // The cells that differ, one line each; empty when the screen matches.
  std::string differences(const VirtualScreen& screen) const {
    std::string out;
    for (int row = 1; row <= 24; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const auto& [ch, attribute] =
            cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
        const std::string text = screen.cell(row, column).text;
        const int shown = screen.attribute(row, column);
        if (text == std::string(1, ch) && shown == attribute) continue;
        out += "row " + std::to_string(row) + " column " + std::to_string(column) + ": '" + text +
               "' in " + std::to_string(shown) + ", expected '" + ch + "' in " +
               std::to_string(attribute) + "\n";
      }
    }
    return out;
  }

 private:
  std::vector<std::vector<std::pair<char, int>>> cells_;
};

// Waits until the local screen is the expected one; fails with the cells
// that differ when it never becomes so.
void expect_screen(Program& program, const ExpectedScreen& expected) {
  const VirtualScreen& screen = program.screen(Side::local);
  if (program.wait_until([&] { return expected.differences(screen).empty(); })) return;
  ADD_FAILURE() << expected.differences(screen);
}

int centred_column(const std::string& text) {
  return (80 - static_cast<int>(text.size())) / 2 + 1;
}

ExpectedScreen main_menu() {
  ExpectedScreen s;
  s.put(2, 34, "ZELLMOOR v0.9", 11);
  s.put(9, 29, "Main Configuration Menu", 15);
  const std::pair<int, std::string> entries[] = {
      {12, "[A] Securities"},
      {13, "[B] Paths, Accounts & Lottery"},
      {14, "[C] Time Cops & Booby Traps"},
      {15, "[D] Robbery Settings"},
      {17, "[S] Save and Exit"},
      {18, "[X] Abort and Exit"},
  };
  for (const auto& [row, text] : entries) {
    s.put(row, 27, text, 7);
    s.put(row, 28, text.substr(1, 1), 14);
  }
  return s;
}

struct Entry {
  std::string label;  // as shown: at most 40 characters
  std::string value;
};

struct Group {
  const char* name;
  const char* key;
  std::string title;
  std::vector<Entry> entries;
};

// For gtest's messages: the group's name, not its bytes.
void PrintTo(const Group& group, std::ostream* out) {
  *out << group.name;
}

std::vector<Entry> security_entries() {
  std::vector<Entry> entries;
  for (int tier = 1; tier <= 10; ++tier) {
    entries.push_back({"Security Level (0-999)", "0"});
    entries.push_back({"Max Daily Withdrawal (0-360 Min)", "30"});
  }
  return entries;
}

const Group GROUPS[] = {
    {"Securities", "a", "Securities", security_entries()},
    {"PathsAccountsAndLottery",
     "b",
     "Paths, Accounts & Lottery",
     {{"Path & Drop File", "D:\\SF\\SFMAIN.DAT" + std::string(26, ' ')},
      {"Maximum Account Balance (30-9999 Min)", "3000"},
      {"Minimum Jackpot (5-5000 Min)", "180"},
      {"Lotto Ticket Cost (1-20 Min)", "5"},
      {"Lotto Match 1 of 4 Payoff (0-60)", "15"},
      {"Lotto Match 2 of 4 Payoff (0-180)", "25"},
      {"Lotto Match 3 of 4 Payoff (0-360)", "50"},
      {"Maximum Time Cops per User (1-250)", "50"},
      {"Maximum Booby Traps per User (1-250)", "25"}}},
    {"TimeCopsAndBoobyTraps",
     "C",
     "Time Cops & Booby Traps",
     {{"Time Cop Cost (1-30 Min)", "5"},
      {"Booby Trap Cost (1-30 Min)", "15"},
      {"Time Cop Daily Fee (0-10 Min)", "1"},
      {"Time Cop Resale Value (0-30 Min)", "2"},
      {"Check for 'Sandman' Every (5-180 Seconds", "15"},  // the 41st character is cut
      {"Chance for 'Sandman' (1-75%)", "42"},
      {"<RESERVED>", "0"}}},
    {"RobberySettings",
     "D",
     "Robbery Settings",
     {{"Maximum Robbery Attempts per Day (0-10)", "3"},
      {"Cost per Robbery Attempt (0-20 Min)", "5"},
      {"Maximum Account Stealable (1-100%)", "25"},
      {"Arrest Success Rate (1-75%)", "25"},
      {"Cop Elude Chance (10-90%)", "30"},
      {"Cop Kill Chance (5-75%)", "40"},
      {"Chance of Booby Trap Trigger (1-90%)", "35"},
      {"Get Out of Jail Fee (1-45 Min)", "15"}}},
};

// Each entry: "[L] " and its label in light grey with the letter in
// yellow, one blank, then the value in green to the end of the row.
ExpectedScreen sub_menu(const Group& group) {
  ExpectedScreen s;
  s.put(1, centred_column(group.title), group.title, 15);
  int row = 3;
  for (const Entry& entry : group.entries) {
    const std::string letter(1, static_cast<char>('A' + row - 3));
    s.put(row, 18, "[" + letter + "] " + entry.label + " ", 7);
    s.put(row, 19, letter, 14);
    const int column = 23 + static_cast<int>(entry.label.size());
    s.put(
        row, column,
        entry.value + std::string(static_cast<std::size_t>(81 - column) - entry.value.size(), ' '),
        2);
    ++row;
  }
  s.put(row + 1, 18, "[X] Exit To Previous Menu", 7);
  s.put(row + 1, 19, "X", 14);
  return s;
}

LaunchOptions config_options() {
  LaunchOptions options;
  options.args = {"CONFIG"};
  return options;
}

void put16(std::string& bytes, std::size_t offset, int value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// A settings file in use: 7 accounts, a jackpot of 444, a prisoner in
// cell 1. The editor shows none of these, and a save must keep them.
std::string settings_in_use() {
  std::string bytes = harness::default_config();
  put16(bytes, 42 + 2 * 20, 7);    // ConfigValues(21), the account count
  put16(bytes, 42 + 2 * 50, 444);  // ConfigValues(51), the jackpot
  put16(bytes, 250, 3);            // jail cell 1's prisoner
  return bytes;
}

TEST(ConfigEditor, MainMenuAndTheFilesAtOnce) {
  ScratchDir dir;
  Program program(dir, config_options());
  expect_screen(program, main_menu());
  // Created before the sysop chose anything, and kept when he aborts.
  ASSERT_TRUE(dir.read_file("ZELMOR.CFG"));
  EXPECT_EQ(dir.read_file("ZELMOR.CFG")->size(), 268u);
  EXPECT_EQ(dir.read_file("ZLMRUSER.DAT"), "");
  program.type(Side::local, "x");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.exit_code(), 0);
  EXPECT_EQ(dir.read_file("ZELMOR.CFG")->size(), 268u);
  EXPECT_TRUE(program.screen(Side::local).row_is_empty(9));
}

class ConfigGroupMenu : public ::testing::TestWithParam<Group> {};

TEST_P(ConfigGroupMenu, ShowsEveryEntryWithItsLetterLabelAndValue) {
  ScratchDir dir;
  Program program(dir, config_options());
  expect_screen(program, main_menu());
  program.type(Side::local, GetParam().key);
  expect_screen(program, sub_menu(GetParam()));
  program.type(Side::local, "x");
  expect_screen(program, main_menu());
  program.type(Side::local, "x");
  ASSERT_TRUE(program.wait_for_exit());
}

INSTANTIATE_TEST_SUITE_P(Groups, ConfigGroupMenu, ::testing::ValuesIn(GROUPS),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Waits until `text` stands at the cell in `attribute`.
bool wait_for_cells(Program& program, int row, int column, const std::string& text, int attribute) {
  const VirtualScreen& screen = program.screen(Side::local);
  return program.wait_until([&] {
    if (screen.text_at(row, column, static_cast<int>(text.size())) != text) return false;
    for (int c = column; c < column + static_cast<int>(text.size()); ++c)
      if (screen.attribute(row, c) != attribute) return false;
    return true;
  });
}

// Maximum Account Balance: entry B of group B, value at column 60.
// Minimum Jackpot: entry C, value at column 51.
TEST(ConfigEditor, RefusesOutOfRangeValuesAndSavesOnlyTheSettings) {
  ScratchDir dir;
  dir.write_file("ZELMOR.CFG", settings_in_use());
  dir.write_file("ZLMRUSER.DAT", "");
  Program program(dir, config_options());
  expect_screen(program, main_menu());
  program.type(Side::local, "b");
  ASSERT_TRUE(wait_for_cells(program, 4, 60, "3000", 2));
  program.type(Side::local, "b");
  ASSERT_TRUE(wait_for_cells(program, 4, 60, "3000", 12));  // the field opens in light red
  // Below 30: refused, and the field is offered again holding what was
  // typed, so the next digits go into it rather than to the menu.
  program.type(Side::local, "0020\r");
  program.type(Side::local, "30");
  ASSERT_TRUE(wait_for_cells(program, 4, 60, "30  ", 12));
  EXPECT_TRUE(program.wait_until([&] {
    return program.screen(Side::local).cursor() == harness::Position{4, 62};
  }));
  program.type(Side::local, "\r");
  ASSERT_TRUE(wait_for_cells(program, 4, 60, "30" + std::string(19, ' '), 2));

  // 0 is refused for the jackpot; Escape then keeps 180.
  program.type(Side::local, "c");
  ASSERT_TRUE(wait_for_cells(program, 5, 51, "180 ", 12));
  program.type(Side::local, "0\r");
  program.type(Side::local, harness::keys::ESCAPE);
  ASSERT_TRUE(wait_for_cells(program, 5, 51, "180", 2));

  program.type(Side::local, "x");
  expect_screen(program, main_menu());
  program.type(Side::local, "s");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.exit_code(), 0);
  std::string expected = settings_in_use();
  put16(expected, 42 + 2 * 21, 30);  // ConfigValues(22)
  EXPECT_EQ(dir.read_file("ZELMOR.CFG"), expected);
  EXPECT_TRUE(program.screen(Side::local).row_is_empty(9));
}

TEST(ConfigEditor, AbortLeavesTheFileAsItWas) {
  ScratchDir dir;
  dir.write_file("ZELMOR.CFG", settings_in_use());
  dir.write_file("ZLMRUSER.DAT", "");
  Program program(dir, config_options());
  expect_screen(program, main_menu());
  program.type(Side::local, "bc5\r");
  ASSERT_TRUE(wait_for_cells(program, 5, 51, "5  ", 2));
  program.type(Side::local, "x");
  expect_screen(program, main_menu());
  program.type(Side::local, "x");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.exit_code(), 0);
  EXPECT_EQ(dir.read_file("ZELMOR.CFG"), settings_in_use());
  EXPECT_TRUE(program.screen(Side::local).row_is_empty(9));
}

TEST(ConfigEditor, AHangUpEndsTheEditorWithoutSaving) {
  ScratchDir dir;
  dir.write_file("ZELMOR.CFG", settings_in_use());
  dir.write_file("ZLMRUSER.DAT", "");
  Program program(dir, config_options());
  expect_screen(program, main_menu());
  program.type(Side::local, "bc5\r");
  ASSERT_TRUE(wait_for_cells(program, 5, 51, "5  ", 2));
  program.send_signal(SIGHUP);
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.exit_code(), 0);
  EXPECT_EQ(dir.read_file("ZELMOR.CFG"), settings_in_use());
}

TEST(ConfigEditor, WithoutATerminalCreatesTheFilesAndSaysSo) {
  ScratchDir dir;
  LaunchOptions options = config_options();
  options.stdin_to = harness::Stdio::null;
  Program program(dir, options);
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.exit_code(), 0);
  ASSERT_TRUE(dir.read_file("ZELMOR.CFG"));
  EXPECT_EQ(dir.read_file("ZELMOR.CFG")->size(), 268u);
  EXPECT_EQ(dir.read_file("ZLMRUSER.DAT"), "");
  const VirtualScreen& screen = program.screen(Side::local);
  EXPECT_EQ(screen.row_text(1),
            "ZELMOR CONFIG needs the sysop's terminal; the data files are in place.");
  EXPECT_FALSE(screen.contains("Main Configuration Menu"));
}

}  // namespace
