// Door runs of the real program as a BBS starts them: the caller on a pty
// line, the sysop at the controlling terminal. The main screen is checked
// cell by cell on both sides; every way out is checked for what it leaves in
// the door directory and the drop file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "platform/posix_files.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/program.h"
#include "tests/harness/test_names.h"

namespace {

using harness::Cell;
using harness::Program;
using harness::ScratchDir;
using harness::Side;
using harness::VirtualScreen;

// The screen a new caller sees at the first prompt, laid out from the
// screen's design: boxes, titles, labels and the default figures.
class ExpectedScreen {
 public:
  // Row 0 and column 0 stay unused, so the screen's own numbering, rows 1 to 24 and columns 1 to
  // 80, indexes the cells directly.
  ExpectedScreen() : rows_(25, std::vector<std::string>(81, " ")) {}

  // Writes text from left to right, one cell per character and not per byte, so a three-byte frame
  // character still moves the column by one. Nothing wraps or clips: the caller must keep the row
  // within 24 and the last character within column 80. Later calls overwrite earlier ones.
  void put(int row, int column, const std::string& utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
      std::size_t length = 1;
      const auto lead = static_cast<unsigned char>(utf8[i]);
      // The lead byte gives the length of the UTF-8 sequence. The tests must run from the highest
      // limit down, since a larger lead byte also passes the lower limits: "─" starts with 0xE2,
      // fails the first test, passes the second and takes 3 bytes.
      if (lead >= 0xF0)
        length = 4;
      else if (lead >= 0xE0)
        length = 3;
      else if (lead >= 0xC0)
        length = 2;
      rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column++)] =
          utf8.substr(i, length);
      i += length;
    }
  }

  // `inner` counts the cells between the side walls, so the frame is `inner` + 2 wide: left 28
  // with inner 50 ends at column 79. The inside is filled with blanks, so a box has to be drawn
  // before the text that goes into it.
  void box(int top, int left, int bottom, int inner) {
    std::string line;
    for (int i = 0; i < inner; ++i) line += "─";
    put(top, left, "┌" + line + "┐");
    for (int row = top + 1; row < bottom; ++row) {
      put(row, left, "│" + std::string(static_cast<std::size_t>(inner), ' ') + "│");
    }
    // The divider under the title replaces a row of side walls that the loop has just drawn, so it
    // must come after the loop.
    put(top + 2, left, "├" + line + "┤");
    put(bottom, left, "└" + line + "┘");
  }

  // Trailing blanks are cut, so padding at the end of a row makes no difference to the comparison,
  // while blanks before and between texts still count.
  std::string row_text(int row) const {
    std::string text;
    for (int c = 1; c <= 80; ++c)
      text += rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

 private:
  // Indexed by row, then column. A cell is a string because one character can take several bytes.
  std::vector<std::vector<std::string>> rows_;
};

ExpectedScreen first_main_screen(const std::string& name, int minutes) {
  ExpectedScreen s;
  // The name field is 42 wide. A longer name would make the unsigned subtraction wrap to a huge
  // count and the string constructor throw.
  s.put(1, 2, "ZELLMOOR v0.9 Welcomes " + name + std::string(42 - name.size(), ' '));
  // The frames come first because drawing one blanks its inside. The menu takes columns 1 to 27,
  // and the two panels share columns 28 to 79, one ending at row 10 and the next starting at row
  // 11.
  s.box(2, 1, 21, 25);
  s.box(2, 28, 10, 50);
  s.box(11, 28, 21, 50);
  s.put(3, 12, "MENU");
  s.put(3, 46, "YOUR INFORMATION");
  s.put(12, 45, "LOTTERY INFORMATION");
  const char* menu[] = {"[W]ithdraw Time",
                        "[D]eposit Time",
                        "[X]fer To Someone Else",
                        "[R]ob Somebody",
                        "[H]ire Time Cop",
                        "[T]erminate Time Cop",
                        "[P]urchase Booby Trap",
                        "[B]uy a Lottery Ticket",
                        "[V]iew the Great Orb",
                        "[J]ail Roster",
                        "[S]how Logs",
                        "[L]ottery Related Info",
                        "[C]rime Related Info",
                        "[?] Help Me!",
                        "[Q]uit"};
  // The 15 entries fill rows 5 to 19, starting just below the divider that the box puts in row 4.
  for (int i = 0; i < 15; ++i) s.put(5 + i, 3, menu[i]);
  struct Field {
    int row, column;
    const char* label;
    const char* value;
  };
  const Field fields[] = {
      {5, 30, "Account Balance:", " 0   "},      {6, 30, "Time Cops:", " 0   "},
      {7, 30, "Booby Traps:", " 0   "},          {8, 30, "Daily Cop Fee:", " 0   "},
      {9, 30, "Crimes Remaining:", " 3   "},     {5, 53, "Withdrawn Today:", " 0   "},
      {6, 53, "Current Status:", " OK     "},    {7, 53, "Max Possible Savings:", " 3000"},
      {8, 53, "Max Daily Withdrawal:", " 30  "}, {9, 53, "Max Robbery Attempts:", " 3   "},
      {14, 30, "Tickets Cost:", " 5   "},        {15, 30, "Tickets Sold Today:", " 0   "},
      {16, 30, "Payouts Today:", " 0   "},       {14, 55, "Current Jackpot:", " 180 "},
      {15, 55, "Match 3 Pays:", " 50  "},        {16, 55, "Match 2 Pays:", " 25  "},
      {17, 55, "Match 1 Pays:", " 15  "},
  };
  // The value follows its label without a gap, and its own leading blank separates the two.
  // "Account Balance:" covers columns 30 to 45, so its figure stands in column 47, where the
  // colour check looks for it.
  for (const Field& f : fields) s.put(f.row, f.column, std::string(f.label) + f.value);
  s.put(24, 2, "Select Command [" + std::to_string(minutes) + " min] ");
  return s;
}

void expect_colour(const VirtualScreen& screen, int row, int column, int fg, bool bright) {
  const Cell cell = screen.cell(row, column);
  EXPECT_EQ(cell.fg, fg) << "row " << row << " column " << column << " '" << cell.text << "'";
  EXPECT_EQ(cell.bright, bright) << "row " << row << " column " << column << " '" << cell.text
                                 << "'";
}

// Compares the text of whole rows, then samples one cell from a number of coloured parts, since
// the row text says nothing about colour. The prompt must still show 59 minutes when the screen is
// captured.
void expect_first_main_screen(const VirtualScreen& screen, const std::string& name) {
  const ExpectedScreen expected = first_main_screen(name, 59);
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(screen.row_text(row), expected.row_text(row)) << "row " << row;
  // These are the ANSI colour numbers. Brightness is a separate flag, so bright yellow is 3 with
  // `bright` set.
  constexpr int RED = 1, GREEN = 2, YELLOW = 3, MAGENTA = 5, CYAN = 6, WHITE = 7;
  (void)RED;
  expect_colour(screen, 1, 2, MAGENTA, true);   // ZELLMOOR
  expect_colour(screen, 1, 16, WHITE, false);   // Welcomes
  expect_colour(screen, 2, 1, WHITE, false);    // frame
  expect_colour(screen, 3, 12, WHITE, true);    // MENU
  expect_colour(screen, 5, 3, WHITE, false);    // [
  expect_colour(screen, 5, 4, GREEN, true);     // W
  expect_colour(screen, 5, 5, WHITE, false);    // ]
  expect_colour(screen, 5, 30, WHITE, false);   // Account Balance:
  expect_colour(screen, 5, 47, CYAN, true);     // its value
  expect_colour(screen, 12, 45, WHITE, true);   // LOTTERY INFORMATION
  expect_colour(screen, 14, 72, YELLOW, true);  // the jackpot
  expect_colour(screen, 24, 2, GREEN, true);    // Select Command
  // The prompt starts in column 2 and "Select Command [59 min] " is 24 characters long, which
  // leaves the cursor in column 26. A minute count with one digit would leave it in column 25.
  EXPECT_EQ(screen.cursor(), (harness::Position{24, 26}));
}

// Saved on the way out: the account, the settings, the drop file; no marker.
void expect_saved(const ScratchDir& dir, const std::string& name) {
  // A failed ASSERT in this helper returns only from the helper, so the calling test carries on.
  // Files that are missing read as empty text and fail the size checks instead of throwing.
  EXPECT_FALSE(dir.exists("ZELMORIN.USE"));
  const std::string accounts = dir.read_file("ZLMRUSER.DAT").value_or("");
  // One record is 58 bytes, a blank-padded name of 42 and 16 bytes of figures, so this size also
  // proves that the caller was entered exactly once.
  ASSERT_EQ(accounts.size(), 58u);
  EXPECT_EQ(accounts.substr(0, 42), name + std::string(42 - name.size(), ' '));
  const auto lines = harness::split_crlf_lines(dir.read_file(harness::DROP_FILE).value_or(""));
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[15], "0");
  EXPECT_EQ(dir.read_file("ZELMOR.CFG").value_or("").size(), 268u);
}

TEST(DoorRun, CallerAndSysopSeeTheSameMainScreen) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  Program door(dir, harness::door_options(true));
  // The two sides are read through separate terminals, so having the prompt on one does not mean
  // that the other has caught up. Both waits are needed before the screens are compared.
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  ASSERT_TRUE(door.wait_for_row(Side::local, 24, "Select Command"));
  expect_first_main_screen(door.screen(Side::line), "JOHN DOE");
  expect_first_main_screen(door.screen(Side::local), "JOHN DOE");
  // Goes beyond the sampled colours by comparing text, colour and brightness over the full 24 by
  // 80 cells. ASSERT stops at the first difference, which keeps one shifted row from flooding the
  // report.
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const Cell line = door.screen(Side::line).cell(row, column);
      const Cell local = door.screen(Side::local).cell(row, column);
      ASSERT_EQ(line.text, local.text) << row << "," << column;
      ASSERT_EQ(line.fg, local.fg) << row << "," << column;
      ASSERT_EQ(line.bright, local.bright) << row << "," << column;
    }
  }
  door.type(Side::line, "Q");
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_TRUE(door.screen(Side::line).contains("  Exiting To BBS..."));
  expect_saved(dir, "JOHN DOE");
}

TEST(DoorRun, ALocalLogOnShowsTheMainScreenOnTheConsole) {
  ScratchDir dir;
  // The `false` here and in the door options go together: both describe a caller at the console,
  // so only the local side is watched and typed at.
  harness::prepare_door(dir, harness::caller_lines("SYSOP", false));
  Program door(dir, harness::door_options(false));
  ASSERT_TRUE(door.wait_for_row(Side::local, 24, "Select Command"));
  expect_first_main_screen(door.screen(Side::local), "SYSOP");
  door.type(Side::local, "q");
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  expect_saved(dir, "SYSOP");
}

TEST(DoorRun, LAndCSwitchTheLowerPanel) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  door.type(Side::line, "c");
  // The text awaited exists only on the crime panel, so the checks below can't be met by the
  // lottery panel that was there before.
  ASSERT_TRUE(door.wait_for_row(Side::line, 17, "Arrests Made Today: 0"));
  EXPECT_EQ(door.screen(Side::line).text_at(12, 46, 17), "CRIME INFORMATION");
  const VirtualScreen& screen = door.screen(Side::line);
  EXPECT_EQ(screen.text_at(14, 30, 14), "Cop Cost: 5   ");
  EXPECT_EQ(screen.text_at(18, 30, 22), "Rob Attempt Cost: 5   ");
  EXPECT_EQ(screen.text_at(17, 53, 24), "Arrests Made Today: 0   ");
  // "Cop Cost:" covers columns 30 to 38 and a blank follows, so column 40 holds the figure itself.
  EXPECT_EQ(screen.cell(14, 40).fg, 1);  // bright red figures
  door.type(Side::line, "L");
  ASSERT_TRUE(door.wait_for_row(Side::line, 12, "LOTTERY INFORMATION"));
  EXPECT_FALSE(door.screen(Side::line).contains("Rob Attempt Cost"));
  door.type(Side::line, "Q");
  ASSERT_TRUE(door.wait_for_exit());
}

TEST(DoorRun, AHangUpOfTheCallersLineSavesHisState) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  door.hang_up_line();
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  // The message is looked for on the sysop's side, as the caller's line is gone. The raw output
  // keeps text that a later redraw may have removed from the screen.
  EXPECT_NE(door.raw(Side::local).find("Loss of Carrier has been detected. -Shutting Down."),
            std::string::npos);
  expect_saved(dir, "JOHN DOE");
}

class StopSignal : public ::testing::TestWithParam<int> {};

// The caller's line stays connected here; only the signal ends the run, and it must lead to the
// same message, exit code and saved files as a real hang-up.
TEST_P(StopSignal, CountsAsALostCarrierAndSaves) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  door.send_signal(GetParam());
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_NE(door.raw(Side::local).find("Loss of Carrier has been detected. -Shutting Down."),
            std::string::npos);
  expect_saved(dir, "JOHN DOE");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGHUP, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           // Whatever isn't SIGHUP is named SIGTERM, so a third signal needs its
                           // own name here: gtest requires the names in a suite to be unique.
                           return std::string(param_info.param == SIGHUP ? "SIGHUP" : "SIGTERM");
                         });

TEST(DoorRun, NoMinutesLeftExpireAtTheFirstPrompt) {
  ScratchDir dir;
  // With "0" minutes the door has to end without a key being typed, so the test waits for the exit
  // and not for a prompt. The new account is still expected on disk.
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true, "0"));
  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_NE(door.raw(Side::line).find("\r\n  Your time has expired.\r\n"), std::string::npos);
  expect_saved(dir, "JOHN DOE");
}

TEST(DoorRun, AnotherNodeInsideIsRefusedAndEverythingStaysAsItWas) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  PosixFileSystem other_node;  // holds the marker as a live door run does
  ASSERT_EQ(other_node.take_marker(dir.path_of("ZELMORIN.USE")).state,
            FileSystem::MarkerState::created);
  // Taken after the marker is created, so that the marker itself can't count as a change made by
  // the door.
  const auto before = dir.data_files();
  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_NE(door.raw(Side::line).find("Sorry, program is currently in use on another node."),
            std::string::npos);
  EXPECT_EQ(dir.data_files(), before);
}

class DropFileLength : public ::testing::TestWithParam<int> {};

// The parameter is the number of lines the BBS wrote. From 20 lines the door must add 14 empty
// ones; from 40 it must drop the last six. The lines in between have to come back unchanged.
TEST_P(DropFileLength, IsWrittenBackWithExactly34Lines) {
  ScratchDir dir;
  auto lines = harness::caller_lines("JOHN DOE", true);
  // Lines the caller's data leaves open get a text with their own number, so a line that is lost,
  // swapped or shifted shows up in the comparison.
  for (int n = 1; n <= GetParam(); ++n)
    if (!lines.count(n)) lines[n] = "line " + std::to_string(n);
  harness::prepare_door(dir, lines, GetParam());
  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  door.type(Side::line, "Q");
  ASSERT_TRUE(door.wait_for_exit());
  const auto written = harness::split_crlf_lines(dir.read_file(harness::DROP_FILE).value_or(""));
  ASSERT_EQ(written.size(), 34u);
  for (int n = 1; n <= 34; ++n) {
    const std::string expected = n > GetParam() ? "" : lines[n];
    EXPECT_EQ(written[static_cast<std::size_t>(n - 1)], expected) << "line " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, DropFileLength, ::testing::Values(20, 40),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::to_string(param_info.param) + "Lines";
                         });

struct Refusal {
  const char* name;
  const char* remove;  // a file to take away, or nullptr
  const char* ansi;    // line 10
  const char* message;
  // `protect` alone decides whether permissions are changed, because a `mode` of 0 is a real case:
  // a file nobody may read. Cases that leave both out keep the file permissions as prepared.
  const char* protect = nullptr;  // a file given `mode`, the program run without privileges
  int mode = 0;
};

// gtest finds this function by its name and the argument's type, and prints the case's name in
// reports instead of the raw bytes of the struct.
void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.name;
}

class RefusedBeforeTheMarker : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedBeforeTheMarker, LeavesEveryFileAsItWas) {
  ScratchDir dir;
  auto lines = harness::caller_lines("JOHN DOE", true);
  // Replaces the ANSI answer before the drop file is written; the other lines stay those of a
  // normal caller.
  lines[10] = GetParam().ansi;
  harness::prepare_door(dir, lines);
  if (GetParam().remove) std::remove(dir.path_of(GetParam().remove).c_str());
  auto options = harness::door_options(true);
  if (GetParam().protect) {
    ASSERT_EQ(chmod(dir.path_of(GetParam().protect).c_str(), static_cast<mode_t>(GetParam().mode)),
              0);
    // Root passes over file permissions, so without this a test run as root would open the
    // protected file and never reach the refusal.
    options.unprivileged = true;
  }
  // The removal and the permission change must come before this snapshot, and the program must
  // start after it, so that any difference found at the end is the door's doing.
  const auto before = dir.data_files();
  Program door(dir, options);
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  // A refusal may be shown to the sysop or to the caller, depending on the case, so the output of
  // both sides is searched together.
  EXPECT_NE((door.raw(Side::local) + door.raw(Side::line)).find(GetParam().message),
            std::string::npos);
  EXPECT_EQ(dir.data_files(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedBeforeTheMarker,
    ::testing::Values(
        Refusal{"NoSettings", "ZELMOR.CFG", "TRUE", "ZELMOR.CFG file not found"},
        Refusal{"NoDropFile", "DROP.DAT", "TRUE", "DROP.DAT file not found. Terminating program."},
        Refusal{"NoAccounts", "ZLMRUSER.DAT", "TRUE", "User Data not found...Inform the sysop!"},
        Refusal{"NoAnsi", nullptr, "FALSE", "Sorry, ANSI is required..."},
        Refusal{"UnreadableDropFile", nullptr, "TRUE",
                "DROP.DAT cannot be read: Permission denied. Terminating program.", "DROP.DAT", 0},
        // A withdrawal would reach the BBS while the account never shows it.
        Refusal{"ReadOnlyAccounts", nullptr, "TRUE",
                "User Data cannot be written...Inform the sysop!", "ZLMRUSER.DAT", 0444},
        // ...and the sysop reads which file, and why.
        Refusal{"ReadOnlyAccountsNamed", nullptr, "TRUE", "ZLMRUSER.DAT: Permission denied",
                "ZLMRUSER.DAT", 0444}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(DoorRun, ZelmorDropfileNamesTheNodesOwnDropFile) {
  ScratchDir dir;
  // The usual drop file gets no caller lines, so the name in the welcome can only have come from
  // the file named in the environment.
  harness::prepare_door(dir, {});
  dir.write_drop_file("NODE2.DAT", harness::caller_lines("NODE TWO", true));
  auto options = harness::door_options(true);
  options.env.push_back({"ZELMOR_DROPFILE", dir.path_of("NODE2.DAT")});
  Program door(dir, options);
  ASSERT_TRUE(door.wait_for_row(Side::line, 1, "Welcomes NODE TWO"));
  door.type(Side::line, "Q");
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(harness::split_crlf_lines(dir.read_file("NODE2.DAT").value_or("")).size(), 34u);
}

}  // namespace

namespace {

// Most Linux BBS packages start a native door with the caller on standard
// input and output.
TEST(DoorRun, TheCallerCanBeOnStandardInputAndOutput) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  auto options = harness::door_options(true);
  // Standard input and output both go to the caller's line, and the variable tells the door to use
  // them as its port. The sysop's screen must still appear on the local side, which the second
  // wait checks.
  options.stdin_to = harness::Stdio::line;
  options.stdout_to = harness::Stdio::line;
  options.env.push_back({"ZELMOR_COM1", "stdio"});
  Program door(dir, options);
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command [59 min]"));
  EXPECT_TRUE(door.wait_for_row(Side::local, 24, "Select Command [59 min]"));
  door.type(Side::line, "Q");
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
  expect_saved(dir, "JOHN DOE");
}

}  // namespace
