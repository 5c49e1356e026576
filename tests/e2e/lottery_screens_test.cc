// The lottery and the tall right-hand screens through the real program: a
// ticket bought and drawn, with its result on row 24 and its bookings on
// disk after Q; the Great Orb, the jail roster and the log viewer checked
// cell by cell against prepared files on the caller's line, the sysop seeing
// the same; and the lower panel that was showing given back with fresh
// figures after each.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/program.h"
#include "tests/harness/typing.h"

namespace {

using harness::Cell;
using harness::Program;
using harness::ScratchDir;
using harness::Side;
using harness::VirtualScreen;

// These follow the ANSI colour order, where 1 is red and 4 is blue. They are compared with a
// cell's fg as plain numbers, and expect_colour asks for brightness separately.
constexpr int RED = 1, YELLOW = 3, BLUE = 4, MAGENTA = 5, CYAN = 6, WHITE = 7;

// The system date as the program writes it. The prepared files say that
// today's maintenance has run, so the door goes straight to its menu.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The pattern gives ten characters and a closing NUL, so 16 bytes are enough.
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

// Accounts 1 JOHN (the caller, 100 minutes), 2 MARY ANN, 3 BIG WINNER and
// 4 SLY; `settings` then changes the default settings, jail and Great Orb.
void prepare(const ScratchDir& dir, void (*settings)()) {
  harness::prepare_door(dir, harness::caller_lines("JOHN", true));
  // The settings and the game live in globals of the test process, so they are cleared before the
  // defaults go in; otherwise values from an earlier test could end up in this one's files.
  reset_game_state();
  set_default_config();
  game.drop_file_path.set(harness::DROP_FILE);
  game.last_maintenance_date.set(today());
  std::string accounts;
  for (const char* name : {"JOHN", "MARY ANN", "BIG WINNER", "SLY"}) {
    UserRecord record;
    record.name.set(name);
    // The string is empty only on the first pass, so JOHN alone gets the 100 minutes. An account's
    // number is its place in this list, counted from 1, and the settings functions and expected
    // winners below use those numbers.
    if (accounts.empty()) record.balance = 100;
    accounts += encode_user_record(record);
  }
  // Must equal the number of names in the loop above.
  config_value(CV_ACCOUNT_COUNT) = 4;
  // Runs after the defaults, so that its values win, and before encode_config, which turns the
  // globals into the file's bytes. A null pointer leaves the defaults as they are.
  if (settings != nullptr) settings();
  dir.write_file("ZELMOR.CFG", encode_config());
  dir.write_file("ZLMRUSER.DAT", accounts);
}

// Only bright colours pass. Failures are recorded without ending the test, so one run reports
// every wrong cell.
void expect_colour(const VirtualScreen& screen, int row, int column, int fg) {
  const Cell cell = screen.cell(row, column);
  EXPECT_EQ(cell.fg, fg) << "row " << row << " column " << column << " '" << cell.text << "'";
  EXPECT_TRUE(cell.bright) << "row " << row << " column " << column;
}

// Rows 3-20 inside the tall box (columns 29-78) read as listed, the rest of
// them blank; the divider on row 4 and the box's corners stand.
void expect_tall_box(const VirtualScreen& screen,
                     const std::vector<std::pair<int, std::string>>& rows) {
  for (int row = 3; row <= 20; ++row) {
    // Row 4 holds the divider, which has its own check below.
    if (row == 4) continue;
    std::string expected;
    for (const auto& [r, text] : rows)
      if (r == row) expected = text;
    // A row that is not listed must be fifty blanks, so text left over from an earlier page or
    // panel fails here. Listed texts may be at most 50 characters long: the subtraction is
    // unsigned and would wrap round to a huge count.
    EXPECT_EQ(screen.text_at(row, 29, 50), expected + std::string(50 - expected.size(), ' '))
        << "row " << row;
  }
  EXPECT_EQ(screen.text_at(2, 28, 1), "┌");
  EXPECT_EQ(screen.text_at(4, 28, 1), "├");
  EXPECT_EQ(screen.text_at(21, 28, 1), "└");
  EXPECT_EQ(screen.text_at(21, 79, 1), "┘");
}

// The right-hand side of both screens is the same cell for cell (once the
// local copy, written second, has caught up).
void expect_sides_agree(Program& door) {
  // Fifty-two columns from 28 take in both side borders of the box, at 28 and 79.
  const auto side = [&](Side which, int row) { return door.screen(which).text_at(row, 28, 52); };
  // The result of the wait is dropped on purpose. If the sides never agree, the loop below
  // compares them again and names each row that differs.
  door.wait_until([&] {
    for (int row = 2; row <= 21; ++row)
      if (side(Side::local, row) != side(Side::line, row)) return false;
    return true;
  });
  for (int row = 2; row <= 21; ++row)
    EXPECT_EQ(side(Side::local, row), side(Side::line, row)) << "row " << row;
}

// The byte count of the text serves as its width in columns, so this suits plain ASCII only, not
// the box-drawing characters. It compares no further than the text's end, so "Payouts Today: 1"
// would also match a 10.
bool shows(Program& door, int row, int column, const std::string& text) {
  return door.screen(Side::line).text_at(row, column, static_cast<int>(text.size())) == text;
}

// After the key: both right-hand boxes again, with `lower_title` below.
void expect_panels_back(Program& door, int title_column, const std::string& lower_title) {
  // Both titles and the prompt have to be there at the same moment, so the checks below do not
  // read a half-drawn screen. A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(door.wait_until([&] {
    return shows(door, 12, title_column, lower_title) && shows(door, 3, 46, "YOUR INFORMATION") &&
           door.screen(Side::line).row_text(24).find("Select Command") != std::string::npos;
  }));
  const VirtualScreen& s = door.screen(Side::line);
  // Holds only while JOHN still has his starting 100 minutes, so a test that spends or wins any
  // cannot use this helper.
  EXPECT_EQ(s.text_at(5, 30, 21), "Account Balance: 100 ");
  // The 23 cells where "Press A Key To Continue" stood, from column 43, must have been wiped.
  EXPECT_EQ(s.text_at(20, 43, 23), std::string(23, ' '));
  expect_sides_agree(door);
}

// The draw is random, so the test reads the drawn number off the screen, works out the result for
// itself, and then expects the same figures in the row, the panel and the files.
TEST(Lottery, ATicketIsDrawnOnRow24AndBookedOnDiskAfterQuit) {
  ScratchDir dir;
  prepare(dir, [] {
    // Each payoff equals its number of matches, which lets the test use the match count as the
    // minutes won for one to three matches.
    config_value(CV_LOTTO_MATCH_1_PAYOFF) = 1;
    config_value(CV_LOTTO_MATCH_2_PAYOFF) = 2;
    config_value(CV_LOTTO_MATCH_3_PAYOFF) = 3;
  });
  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  door.type(Side::line, "b");
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Enter Your 4 Digit Number ->"));
  const VirtualScreen& s = door.screen(Side::line);
  // The ticket is paid for before any digit is typed: 100 - 5 = 95 here, and the jackpot below
  // grows from 180 to 185. The two trailing blanks show that the third digit of the old 100 is
  // gone.
  EXPECT_EQ(s.text_at(5, 30, 21), "Account Balance: 95  ");
  EXPECT_EQ(s.text_at(15, 30, 24), "Tickets Sold Today: 1   ");
  EXPECT_EQ(s.text_at(14, 55, 21), "Current Jackpot: 185 ");
  harness::answer(door, "1234",
                  [&] { return s.row_text(24).find("My Number: ") != std::string::npos; });

  // " My Number: dddd  Your Number: 1234  You Matched m. You ..."
  const std::string result = s.row_text(24);
  // This has to be an ASSERT, since the digits are cut out by position right after these 12
  // characters.
  ASSERT_EQ(result.substr(0, 12), " My Number: ") << result;
  const std::string drawn = result.substr(12, 4);
  int matches = 0;
  // Digits count only in their own place: a drawn 1243 matches 1234 twice, and 4321 not at all.
  for (int i = 0; i < 4; ++i) matches += drawn[static_cast<std::size_t>(i)] == "1234"[i];
  const int won = matches == 4 ? 185 : matches;
  const std::string outcome = matches == 0   ? "Lose."
                              : matches == 4 ? "Win 185 min-JACKPOT!"
                                             : "Win " + std::to_string(won) + " Min!";
  EXPECT_EQ(result, " My Number: " + drawn + "  Your Number: 1234  You Matched " +
                        std::to_string(matches) + ". You " + outcome);
  expect_colour(s, 24, 2, YELLOW);
  // The outcome starts at column 57, so column 58 is the second letter of either "Lose." or "Win".
  expect_colour(s, 24, 58, matches == 0 ? RED : WHITE);
  // The panel is polled because it may be redrawn after the result row. Two matches give a balance
  // of 97 and one payout; a loss leaves 95 and none.
  ASSERT_TRUE(door.wait_until([&] {
    return shows(door, 5, 30, "Account Balance: " + std::to_string(95 + won)) &&
           shows(door, 16, 30, "Payouts Today: " + std::to_string(matches > 0 ? 1 : 0));
  }));

  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command", 15));
  door.type(Side::line, "q");
  ASSERT_TRUE(door.wait_for_exit());
  // The file holds four records one after another, and decoding from its start yields the first,
  // JOHN's.
  EXPECT_EQ(decode_user_record(dir.read_file("ZLMRUSER.DAT").value()).balance, 95 + won);
  // Overwrites this process's own settings and game state with what the door saved; the checks
  // below read those globals, so they must come after it.
  decode_config(dir.read_file("ZELMOR.CFG").value());
  // A won jackpot starts again at 180. A smaller win is taken out of it, so two matches leave 185
  // - 2 = 183.
  EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), matches == 4 ? 180 : 185 - won);
  EXPECT_EQ(config_value(CV_TICKETS_SOLD_TODAY), 1);
  EXPECT_EQ(config_value(CV_PAYOUTS_TODAY), matches > 0 ? 1 : 0);
  // The Great Orb started empty, so a win of any size takes first place under JOHN's account
  // number 1, and a loss leaves the entry at zero.
  EXPECT_EQ(game.great_orb.wins(1).winner, matches > 0 ? 1 : 0);
  EXPECT_EQ(game.great_orb.wins(1).minutes, matches > 0 ? won : 0);
}

// The crime panel is opened first, so that the screen has something other than the starting
// lottery panel to give back.
TEST(TallScreens, TheGreatOrbShowsItsEntriesAndGivesTheCrimePanelBack) {
  ScratchDir dir;
  prepare(dir, [] {
    auto& orb = game.great_orb;
    // The fields are account, date and minutes, so this is BIG WINNER with 4000. The date is
    // filled in through its own set call.
    orb.wins(1) = {3, {}, 4000};
    orb.wins(1).date.set("01-02-1996");
    orb.wins(2) = {1, {}, 250};
    orb.wins(2).date.set("02-03-1996");
    orb.wins(3) = {2, {}, 15};
    orb.wins(3).date.set("03-04-1996");
    // After the date come minutes, cops and traps. The three differ, so a mix-up between them
    // would show on row 15.
    orb.robberies(1) = {2, {}, 45, 2, 1};
    orb.robberies(1).date.set("04-05-1996");
    orb.robberies(2) = {4, {}, 30, 0, 0};
    orb.robberies(2).date.set("05-06-1996");
    orb.robberies(3) = {1, {}, 5, 1, 0};
    orb.robberies(3).date.set("06-07-1996");
  });
  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  door.type(Side::line, "c");
  ASSERT_TRUE(door.wait_for_row(Side::line, 12, "CRIME INFORMATION"));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  door.type(Side::line, "v");
  ASSERT_TRUE(door.wait_for_row(Side::line, 20, "Press A Key To Continue"));

  const VirtualScreen& s = door.screen(Side::line);
  expect_tall_box(s, {
                         {3, std::string(19, ' ') + "THE GREAT ORB"},
                         {5, std::string(12, ' ') + "-:All Time Greatest Wins:-"},
                         {6, " 01-02-1996  BIG WINNER"},
                         {7, " Won 4000 Minutes."},
                         {8, " 02-03-1996  JOHN"},
                         {9, " Won 250 Minutes."},
                         {10, " 03-04-1996  MARY ANN"},
                         {11, " Won 15 Minutes."},
                         {13, std::string(10, ' ') + "-:All Time Greatest Robberies:-"},
                         {14, " 04-05-1996  MARY ANN"},
                         {15, " Lost 45 Min, 2 Cops, and 1 Traps."},
                         {16, " 05-06-1996  SLY"},
                         {17, " Lost 30 Min, 0 Cops, and 0 Traps."},
                         {18, " 06-07-1996  JOHN"},
                         {19, " Lost 5 Min, 1 Cops, and 0 Traps."},
                         {20, std::string(14, ' ') + "Press A Key To Continue"},
                     });
  // Text offset 0 is column 29, so a title indented by 19 starts at column 48. In the entries the
  // date starts at column 30 and the name, 13 characters in, at column 42.
  expect_colour(s, 3, 48, WHITE);
  expect_colour(s, 13, 39, WHITE);
  expect_colour(s, 6, 30, BLUE);
  expect_colour(s, 6, 42, MAGENTA);
  expect_colour(s, 7, 30, YELLOW);
  expect_colour(s, 14, 30, BLUE);
  expect_colour(s, 14, 42, CYAN);
  expect_colour(s, 15, 30, RED);
  expect_colour(s, 20, 43, CYAN);
  EXPECT_TRUE(s.row_is_empty(24));
  expect_sides_agree(door);

  door.type(Side::line, " ");
  expect_panels_back(door, 46, "CRIME INFORMATION");
  // The blanks at the end reach columns 42 and 43, where the Orb had the start of MARY ANN on this
  // row.
  EXPECT_EQ(s.text_at(14, 30, 14), "Cop Cost: 5   ");
  door.type(Side::line, "q");
  ASSERT_TRUE(door.wait_for_exit());
}

TEST(TallScreens, TheJailRosterShowsTheCellsAndGivesTheLotteryPanelBack) {
  ScratchDir dir;
  prepare(dir, [] {
    // The fields are prisoner, victim and cops killed: SLY, caught robbing MARY ANN, with 3.
    // Victim 0 in the next cell is no account and reads UNKNOWN, and the third cell, left unset,
    // reads EMPTY.
    game.jail_cells(1) = {4, 2, 3};
    game.jail_cells(2) = {3, 0, 1};
  });
  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  door.type(Side::line, "j");
  ASSERT_TRUE(door.wait_for_row(Side::line, 20, "Press A Key To Continue"));

  const VirtualScreen& s = door.screen(Side::line);
  expect_tall_box(s, {
                         {3, std::string(19, ' ') + "WHO'S IN JAIL"},
                         {5, " CELL #1  SLY"},
                         {6, " Tried To Rob MARY ANN."},
                         {7, " Also Charged With 3 Cop Kills."},
                         {9, " CELL #2  BIG WINNER"},
                         {10, " Tried To Rob UNKNOWN."},
                         {11, " Also Charged With 1 Cop Kills."},
                         {13, " CELL #3  EMPTY"},
                         {20, std::string(14, ' ') + "Press A Key To Continue"},
                     });
  expect_colour(s, 5, 30, CYAN);
  expect_colour(s, 5, 39, RED);
  expect_colour(s, 6, 30, YELLOW);
  expect_colour(s, 11, 30, YELLOW);
  expect_colour(s, 13, 39, RED);
  expect_sides_agree(door);

  door.type(Side::line, " ");
  expect_panels_back(door, 45, "LOTTERY INFORMATION");
  // No ticket was bought in this run, so the jackpot still stands at its starting 180.
  EXPECT_EQ(s.text_at(14, 55, 21), "Current Jackpot: 180 ");
  door.type(Side::line, "q");
  ASSERT_TRUE(door.wait_for_exit());
}

// Builds one encoded log record and does not set its seen flag, which the tests expect to read as
// 0 until the notice is shown.
std::string notice(int owner, const std::string& date, const std::string& text) {
  LogRecord record;
  record.owner = static_cast<int16_t>(owner);
  record.date.set(date);
  record.time.set("09:30");
  record.text = wrap_log_text(text);
  return encode_log_record(record);
}

TEST(TallScreens, TheLogViewerShowsTheCallersNoticesThreeToAPageAndMarksThem) {
  ScratchDir dir;
  prepare(dir, nullptr);
  const std::string date = today();
  std::string log;
  // The owners alternate, so JOHN's notices are the second, fourth, sixth and eighth records.
  // Skipped records and wrongly marked ones would both show up in the flags.
  for (int i = 1; i <= 4; ++i) {
    log += notice(2, date, "For MARY ANN.");
    log += notice(1, date, "Notice " + std::to_string(i) + " for JOHN.");
  }
  dir.write_file("ZELMOR.LOG", log);
  const auto seen_flags = [&] {
    // Read afresh on each call, because the door changes the file while the test runs. A missing
    // file gives no flags at all and so fails the comparison.
    const std::string now = dir.read_file("ZELMOR.LOG").value_or("");
    std::vector<int> flags;
    for (std::size_t at = 0; at + LOG_RECORD_SIZE <= now.size(); at += LOG_RECORD_SIZE)
      flags.push_back(decode_log_record(std::string_view(now).substr(at)).seen);
    return flags;
  };
  const auto entry = [&](int place, int i) {
    // Entries are five rows apart: places 1, 2 and 3 start on rows 5, 10 and 15.
    const int row = 5 + 5 * (place - 1);
    return std::vector<std::pair<int, std::string>>{
        {row, " Date: " + date + "   Time: 09:30"},
        {row + 1, " Notice " + std::to_string(i) + " for JOHN."}};
  };
  const std::pair<int, std::string> title = {3, std::string(18, ' ') + "LOGS & REPORTS"};
  const std::pair<int, std::string> press = {20, std::string(14, ' ') + "Press A Key To Continue"};

  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  door.type(Side::line, "s");
  ASSERT_TRUE(door.wait_for_row(Side::line, 20, "Press A Key To Continue"));
  const VirtualScreen& s = door.screen(Side::line);
  std::vector<std::pair<int, std::string>> first = {title, press};
  for (int i = 1; i <= 3; ++i)
    for (auto& row : entry(i, i)) first.push_back(row);
  expect_tall_box(s, first);
  expect_colour(s, 5, 30, YELLOW);
  expect_colour(s, 6, 30, YELLOW);
  expect_sides_agree(door);
  // Marked on disk as they were shown, before the caller has pressed a key.
  EXPECT_EQ(seen_flags(), (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 0}));

  door.type(Side::line, " ");
  // Row 20 already says "Press A Key To Continue" from the first page, so only "End Of Logs"
  // proves that the second page has come.
  ASSERT_TRUE(door.wait_for_row(Side::line, 19, "End Of Logs"));
  std::vector<std::pair<int, std::string>> second = {
      title, press, {19, std::string(20, ' ') + "End Of Logs"}};
  // Notice 4 takes the first place on the new page; the rows that held the other two entries must
  // now be blank.
  for (auto& row : entry(1, 4)) second.push_back(row);
  expect_tall_box(s, second);
  expect_colour(s, 19, 49, WHITE);
  EXPECT_EQ(seen_flags(), (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));

  door.type(Side::line, " ");
  expect_panels_back(door, 45, "LOTTERY INFORMATION");
  door.type(Side::line, "q");
  ASSERT_TRUE(door.wait_for_exit());
  // Viewing marks the records in place: there are still eight, none added and none removed.
  EXPECT_EQ(dir.read_file("ZELMOR.LOG").value_or("").size(), 8u * LOG_RECORD_SIZE);
}

}  // namespace
