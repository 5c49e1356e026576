// The Great Orb and the jail roster in the tall right-hand box, rendered cell
// by cell as the caller sees them while the key is awaited, and the panels
// they give the right-hand side back to.
#include "screens/great_orb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/game_state.h"
#include "screens/jail_roster.h"
#include "screens/main_screen.h"
#include "tests/fakes/fake_env.h"
#include "tests/harness/test_names.h"
#include "tests/rendered_console.h"

namespace {

using harness::Cell;
using harness::VirtualScreen;

// ANSI colour numbers as Cell::fg reports them. Brightness is a separate flag, and expect_colour
// demands it too, so a dim cell of the right colour fails.
constexpr int RED = 1, YELLOW = 3, BLUE = 4, MAGENTA = 5, CYAN = 6, WHITE = 7;

void expect_colour(const VirtualScreen& screen, int row, int column, int fg) {
  const Cell cell = screen.cell(row, column);
  EXPECT_EQ(cell.fg, fg) << "row " << row << " column " << column << " '" << cell.text << "'";
  EXPECT_TRUE(cell.bright) << "row " << row << " column " << column;
}

// The inside of the tall box (columns 29-78) as the rows should read, rows
// not listed blank.
void expect_tall_box(const VirtualScreen& screen,
                     const std::vector<std::pair<int, std::string>>& rows) {
  for (int row = 3; row <= 20; ++row) {
    if (row == 4) continue;  // the divider
    // A row without an entry keeps the empty string and must be 50 blanks, so stray text in the
    // box fails. " 01-02-1996  BIG WINNER" has 23 characters and gets 27 blanks. An entry must not
    // exceed 50, or the subtraction wraps round to a huge count.
    std::string expected;
    for (const auto& [r, text] : rows)
      if (r == row) expected = text;
    const std::string inside = screen.text_at(row, 29, 50);
    EXPECT_EQ(inside, expected + std::string(50 - expected.size(), ' ')) << "row " << row;
  }
  EXPECT_EQ(screen.text_at(2, 28, 1), "┌");
  EXPECT_EQ(screen.text_at(4, 28, 1), "├");
  EXPECT_EQ(screen.text_at(21, 79, 1), "┘");
}

class TallBoxTest : public ::testing::Test {
 protected:
  // The defaults come first because add_account raises the account count in the same
  // configuration. The order of adding gives the account numbers the tests use: JOHN is 1, MARY
  // ANN 2, BIG WINNER 3. The crime panel goes up last, as the lower panel a closing box has to
  // bring back.
  void SetUp() override {
    set_default_config();
    env.clock.date = "03-15-1996";
    add_account("JOHN");
    add_account("MARY ANN");
    add_account("BIG WINNER");
    user_slot(1).record_number = 1;
    user_slot(1).name.set("JOHN");
    game.run.start_time_of_day = static_cast<int32_t>(env.clock.now);
    game.run.time_budget = 3600;
    draw_main_screen();
    show_crime_info();
  }
  // Keeps the account file and the configured count in step: one more record, one more account
  // counted.
  void add_account(const std::string& name) {
    UserRecord record;
    record.name.set(name);
    env.files.files[ACCOUNT_FILE_NAME] += encode_user_record(record);
    ++config_value(CV_ACCOUNT_COUNT);
  }
  // Runs the command with one key waiting and returns the screen shown while
  // the key was awaited.
  RenderedConsole run(void (*command)()) {
    env.console.type(" ");
    command();
    return RenderedConsole(shown_at_key_wait(env.console.written, 1));
  }
  // Renders the output again up to its end, because run returns the screen from before the key was
  // taken. The 23 characters of "Press A Key To Continue" stood on row 20 from column 29 + 14 = 43
  // and must be blank again.
  void expect_panels_restored() {
    const RenderedConsole after(env.console.written);
    EXPECT_EQ(after.screen.text_at(3, 46, 16), "YOUR INFORMATION");
    EXPECT_EQ(after.screen.text_at(12, 46, 17), "CRIME INFORMATION");
    EXPECT_EQ(after.screen.text_at(14, 30, 9), "Cop Cost:");
    EXPECT_EQ(after.screen.text_at(20, 43, 23), std::string(23, ' '));
    EXPECT_EQ(game.screen.lower_panel, CRIME_INFORMATION);
    EXPECT_FALSE(game.screen.panels_need_redraw);
  }
  FakeEnv env;
};

TEST_F(TallBoxTest, TheGreatOrbShowsWinsAndRobberiesAndEmptyEntriesAsMrSandman) {
  // An entry holds the account number, the date and the minutes; a robbery adds cops and traps. So
  // {2, {}, 45, 2, 1} reads as MARY ANN losing 45 minutes, 2 cops and 1 trap. The third win and
  // the last two robberies stay unset and must show Mr. Sandman, today's date and zeros.
  game.great_orb.wins(1) = {3, {}, 250};
  game.great_orb.wins(1).date.set("01-02-1996");
  game.great_orb.wins(2) = {1, {}, 100};
  game.great_orb.wins(2).date.set("02-03-1996");
  game.great_orb.robberies(1) = {2, {}, 45, 2, 1};
  game.great_orb.robberies(1).date.set("03-04-1996");

  const RenderedConsole shown = run(view_great_orb);
  const VirtualScreen& s = shown.screen;
  expect_tall_box(s, {
                         {3, std::string(19, ' ') + "THE GREAT ORB"},
                         {5, std::string(12, ' ') + "-:All Time Greatest Wins:-"},
                         {6, " 01-02-1996  BIG WINNER"},
                         {7, " Won 250 Minutes."},
                         {8, " 02-03-1996  JOHN"},
                         {9, " Won 100 Minutes."},
                         {10, " 03-15-1996  Mr. Sandman"},
                         {11, " Won 0 Minutes."},
                         {13, std::string(10, ' ') + "-:All Time Greatest Robberies:-"},
                         {14, " 03-04-1996  MARY ANN"},
                         {15, " Lost 45 Min, 2 Cops, and 1 Traps."},
                         {16, " 03-15-1996  Mr. Sandman"},
                         {17, " Lost 0 Min, 0 Cops, and 0 Traps."},
                         {18, " 03-15-1996  Mr. Sandman"},
                         {19, " Lost 0 Min, 0 Cops, and 0 Traps."},
                         {20, std::string(14, ' ') + "Press A Key To Continue"},
                     });
  // The box starts at column 29 and entries at 30, after a blank; a name follows the ten-character
  // date and two blanks, so it starts at 42.
  expect_colour(s, 3, 48, WHITE);
  expect_colour(s, 5, 41, WHITE);
  expect_colour(s, 6, 30, BLUE);
  expect_colour(s, 6, 42, MAGENTA);
  expect_colour(s, 7, 30, YELLOW);
  expect_colour(s, 14, 42, CYAN);
  expect_colour(s, 15, 30, RED);
  expect_colour(s, 20, 43, CYAN);
  EXPECT_TRUE(s.row_is_empty(24));
  // The empty entries keep the date they were shown with.
  EXPECT_EQ(game.great_orb.wins(3).date.full(), "03-15-1996");
  EXPECT_EQ(game.great_orb.robberies(3).date.full(), "03-15-1996");
  EXPECT_EQ(game.great_orb.wins(1).date.full(), "01-02-1996");
  expect_panels_restored();
}

TEST_F(TallBoxTest, WithoutAnAccountFileANameIsWhatSlot2HeldBefore) {
  // Win 1 stays empty and shows Mr. Sandman; win 2 belongs to account 3, which cannot be loaded,
  // so the name before it appears again. The minutes come from the entry itself and still read
  // 250.
  game.great_orb.wins(2) = {3, {}, 250};
  env.files.files.erase(ACCOUNT_FILE_NAME);
  const RenderedConsole shown = run(view_great_orb);
  EXPECT_EQ(shown.screen.text_at(6, 42, 12), "Mr. Sandman ");
  EXPECT_EQ(shown.screen.text_at(8, 42, 12), "Mr. Sandman ");  // nothing was loaded
  EXPECT_EQ(shown.screen.text_at(9, 30, 16), "Won 250 Minutes.");
}

// One roster screen: the cells to fill and the rows they must produce. The title and key prompt do
// not vary, so the test adds them.
struct RosterCase {
  const char* name;
  // In order from cell 1: prisoner's account, victim's account, cops killed. A victim of 0 is
  // shown as UNKNOWN.
  std::vector<JailCell> cells;
  std::vector<std::pair<int, std::string>> rows;
};

// GoogleTest finds this overload by the argument's type and uses it instead of dumping the
// struct's bytes.
void PrintTo(const RosterCase& c, std::ostream* os) {
  *os << c.name;
}

class JailRoster : public TallBoxTest, public ::testing::WithParamInterface<RosterCase> {};

TEST_P(JailRoster, ShowsEachCellAndGivesThePanelsBack) {
  const RosterCase& c = GetParam();
  // Cells count from 1, the vector from 0; cells past the end of the list are left as they are.
  for (std::size_t n = 1; n <= c.cells.size(); ++n) game.jail_cells(n) = c.cells[n - 1];
  const RenderedConsole shown = run(show_jail_roster);
  std::vector<std::pair<int, std::string>> rows = c.rows;
  rows.push_back({3, std::string(19, ' ') + "WHO'S IN JAIL"});
  rows.push_back({20, std::string(14, ' ') + "Press A Key To Continue"});
  expect_tall_box(shown.screen, rows);
  expect_colour(shown.screen, 5, 30, CYAN);
  // The name or EMPTY begins at column 39: 29 plus the ten characters of " CELL #1  ".
  expect_colour(shown.screen, 5, 39, RED);
  expect_panels_restored();
}

// An empty cell takes one row and an occupied one three, with a blank row between cells. With one
// prisoner, cell 1 fills rows 5-7, which moves cell 2 to row 9 and cell 3 to row 11.
INSTANTIATE_TEST_SUITE_P(Cells, JailRoster,
                         ::testing::Values(RosterCase{"no prisoners",
                                                      {},
                                                      {{5, " CELL #1  EMPTY"},
                                                       {7, " CELL #2  EMPTY"},
                                                       {9, " CELL #3  EMPTY"}}},
                                           RosterCase{"one prisoner, victim not recorded",
                                                      {{1, 0, 2}},
                                                      {{5, " CELL #1  JOHN"},
                                                       {6, " Tried To Rob UNKNOWN."},
                                                       {7, " Also Charged With 2 Cop Kills."},
                                                       {9, " CELL #2  EMPTY"},
                                                       {11, " CELL #3  EMPTY"}}},
                                           RosterCase{"three prisoners",
                                                      {{3, 2, 0}, {1, 3, 1}, {2, 1, 12}},
                                                      {{5, " CELL #1  BIG WINNER"},
                                                       {6, " Tried To Rob MARY ANN."},
                                                       {7, " Also Charged With 0 Cop Kills."},
                                                       {9, " CELL #2  JOHN"},
                                                       {10, " Tried To Rob BIG WINNER."},
                                                       {11, " Also Charged With 1 Cop Kills."},
                                                       {13, " CELL #3  MARY ANN"},
                                                       {14, " Tried To Rob JOHN."},
                                                       {15, " Also Charged With 12 Cop Kills."}}}),
                         harness::PrintedName());

// Kept apart from the parameterized test because with cell 1 empty, row 6 is blank and row 7
// belongs to cell 2.
TEST_F(TallBoxTest, TheRosterNamesInYellow) {
  game.jail_cells(1) = {1, 2, 0};
  const RenderedConsole shown = run(show_jail_roster);
  expect_colour(shown.screen, 6, 30, YELLOW);
  expect_colour(shown.screen, 7, 30, YELLOW);
}

TEST_F(TallBoxTest, AfterTheLotteryPanelTheLotteryPanelComesBack) {
  // Replaces the crime panel from SetUp, so a box that always brought back the crime panel would
  // fail here.
  show_lottery_info();
  run(view_great_orb);
  const RenderedConsole after(env.console.written);
  EXPECT_EQ(after.screen.text_at(12, 45, 19), "LOTTERY INFORMATION");
  EXPECT_EQ(game.screen.lower_panel, LOTTERY_INFORMATION);
}

}  // namespace
