// A caller who hangs up, or a BBS that sends SIGHUP or SIGTERM, at every kind
// of wait the door has: the title's pause, the menu, an amount, a name, a
// yes/no question, a result's pause, the jail offer, the lottery pick, the
// log viewer's and help's key, the sysop chat, the robbery fight and the
// Sandman's visit.
// Each time the door must be gone within its shortest pause, having saved
// the caller's account, removed its marker and written line 16 for the BBS.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/game_state.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/program.h"
#include "tests/harness/test_names.h"
#include "tests/harness/typing.h"

namespace {

using harness::Program;
using harness::ScratchDir;
using harness::Side;

constexpr double FIGHT_TIMEOUT = 60;  // the fight's pauses are real seconds
constexpr int NOT_CHECKED = -1;       // chance decides the balance

enum class HangUp { line, sighup, sigterm };

struct Wait {
  const char* name;
  bool in_jail;       // the caller starts in a cell
  bool sandman;       // the Sandman comes after every key
  int balance_after;  // the caller's saved balance, or NOT_CHECKED
  const char* line_16;
  // Brings the door to the wait; the door is to be hung up right after.
  std::function<void(Program&)> reach;
};

void PrintTo(const Wait& c, std::ostream* os) {
  *os << c.name;
}

bool on_row(Program& door, int row, const std::string& text, double timeout = 10) {
  return door.wait_for_row(Side::line, row, text, timeout);
}

// At the menu, every pause on the way (the title's, a result's) ended at
// the sysop's keyboard: a wait this case hangs up at is reached without
// sitting out the others.
void at_menu(Program& door) {
  ASSERT_TRUE(
      harness::hurry_locally(door, [&] { return on_row(door, 24, "Select Command [", 0); }));
}

// A deposit of 5 minutes, so the saved account and line 16 show that the
// state in memory reached the disk. Leaves the door in the result's pause.
void deposit_five(Program& door) {
  at_menu(door);
  ASSERT_TRUE(
      harness::type_until(door, "d", [&] { return on_row(door, 24, "Deposit How Much", 0); }));
  harness::answer(door, "5", [&] { return on_row(door, 24, "Done!", 0); });
}

// A command key typed at the menu, until the door shows `prompt`.
void command(Program& door, const char* key, int row, const std::string& prompt) {
  at_menu(door);
  ASSERT_TRUE(harness::type_until(door, key, [&] { return on_row(door, row, prompt, 0); }));
}

const std::vector<Wait>& waits() {
  static const std::vector<Wait> table = {
      {"title", false, false, 100, "0",
       [](Program& door) { ASSERT_TRUE(door.wait_for_text(Side::line, "ZELLMOOR v0.9")); }},
      {"menu", false, false, 105, "-300",
       [](Program& door) {
         deposit_five(door);
         at_menu(door);
       }},
      {"result_pause", false, false, 105, "-300", deposit_five},
      {"amount", false, false, 105, "-300",
       [](Program& door) {
         deposit_five(door);
         command(door, "w", 24, "Withdraw How Much");
       }},
      {"name", false, false, 105, "-300",
       [](Program& door) {
         deposit_five(door);
         command(door, "x", 24, "Transfer How Much");
         harness::answer(door, "1", [&] { return on_row(door, 24, "Transfer To", 0); });
       }},
      {"yes_no", false, false, 105, "-300",
       [](Program& door) {
         deposit_five(door);
         command(door, "x", 24, "Transfer How Much");
         harness::answer(door, "1", [&] { return on_row(door, 24, "Transfer To", 0); });
         harness::answer(door, "MAR", [&] { return on_row(door, 24, "[Y/N]", 0); });
       }},
      // The ticket is paid before the pick.
      {"lottery_pick", false, false, 100, "-300",
       [](Program& door) {
         deposit_five(door);
         command(door, "b", 24, "Enter Your 4 Digit Number");
       }},
      {"log_viewer_key", false, false, 105, "-300",
       [](Program& door) {
         deposit_five(door);
         command(door, "s", 20, "Press A Key To Continue");
       }},
      {"help_key", false, false, 105, "-300",
       [](Program& door) {
         deposit_five(door);
         command(door, "?", 24, "Help With Which Menu Option?");
         ASSERT_TRUE(harness::type_until(door, "d", [&] {
           return door.screen(Side::line).contains("Press A Key To Continue");
         }));
       }},
      {"chat", false, false, 105, "-300",
       [](Program& door) {
         deposit_five(door);
         at_menu(door);
         door.type(Side::local, harness::keys::F1);
         ASSERT_TRUE(door.wait_for_text(Side::line, "You are now chatting with the SysOp..."));
       }},
      {"jail_offer", true, false, 100, "0",
       [](Program& door) {
         ASSERT_TRUE(on_row(door, 24, "Do you want to pay up now and get out? [Y/N]"));
       }},
      // The fight has no key to wait for: once the line is gone its pauses
      // give way and it ends as chance has it, before the exit.
      {"fight", false, false, NOT_CHECKED, "-300",
       [](Program& door) {
         deposit_five(door);
         command(door, "r", 24, "Rob Specific Or Random User [S/R]?");
         ASSERT_TRUE(
             harness::type_until(door, "s", [&] { return on_row(door, 24, "Rob Who", 0); }));
         harness::answer(door, "MAR", [&] { return on_row(door, 24, "[Y/N]", 0); });
         ASSERT_TRUE(harness::type_until(
             door, "y", [&] { return on_row(door, 22, "Trap 1:", FIGHT_TIMEOUT); }));
       }},
      // Not hurried: any key at the menu gives him his chance.
      {"sandman", false, true, NOT_CHECKED, nullptr,
       [](Program& door) {
         ASSERT_TRUE(on_row(door, 24, "Select Command ["));
         ASSERT_TRUE(harness::type_until(
             door, "l", [&] { return door.screen(Side::line).contains("Sandman appears"); }));
       }},
  };
  return table;
}

std::string config(bool sandman) {
  reset_game_state();
  set_default_config();
  game.drop_file_path.set(harness::DROP_FILE);
  game.last_maintenance_date.set(harness::today());
  config_value(CV_ACCOUNT_COUNT) = 2;
  config_value(CV_CURRENT_JACKPOT) = 180;
  config_value(CV_SANDMAN_CHANCE) = sandman ? 100 : 0;
  config_value(CV_SANDMAN_PERIOD) = 0;  // a chance after every key
  config_value(CV_BOOBY_TRAP_TRIGGER_CHANCE) = 1;
  return encode_config();
}

std::string accounts(bool in_jail) {
  UserRecord john;
  john.name.set("JOHN");
  john.balance = 100;
  john.in_jail = in_jail;
  UserRecord mary;
  mary.name.set("MARY");
  mary.balance = 100;
  mary.booby_traps = 5;  // a long fight: every trap takes its turn
  return encode_user_record(john) + encode_user_record(mary);
}

class HangUpAtEveryWait : public ::testing::TestWithParam<std::tuple<Wait, HangUp>> {};

TEST_P(HangUpAtEveryWait, SavesAndLeavesWithinASecond) {
  const auto& [wait, how] = GetParam();
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN", true));
  dir.write_file(CONFIG_FILE_NAME, config(wait.sandman));
  dir.write_file(ACCOUNT_FILE_NAME, accounts(wait.in_jail));
  Program door(dir, harness::door_options(true));
  wait.reach(door);
  if (::testing::Test::HasFatalFailure()) return;

  const auto hung_up = std::chrono::steady_clock::now();
  switch (how) {
    case HangUp::line:
      door.hang_up_line();
      break;
    case HangUp::sighup:
      door.send_signal(SIGHUP);
      break;
    case HangUp::sigterm:
      door.send_signal(SIGTERM);
      break;
  }
  ASSERT_TRUE(door.wait_for_exit(5));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - hung_up).count();
  EXPECT_LT(seconds, harness::SHORTEST_PAUSE_SECONDS)
      << "the door took " << seconds << " s to leave: it sat out a wait";
  EXPECT_EQ(door.exit_code(), 0);

  EXPECT_FALSE(dir.exists("ZELMORIN.USE"));
  const std::string saved = dir.read_file(ACCOUNT_FILE_NAME).value_or("");
  ASSERT_EQ(saved.size(), 2u * ACCOUNT_RECORD_SIZE);
  const UserRecord john = decode_user_record(std::string_view(saved).substr(0, 58));
  if (wait.balance_after != NOT_CHECKED) {
    EXPECT_EQ(john.balance, wait.balance_after);
  }
  const std::vector<std::string> lines =
      harness::split_crlf_lines(dir.read_file(harness::DROP_FILE).value_or(""));
  ASSERT_EQ(lines.size(), 34u);
  if (wait.line_16) {
    EXPECT_EQ(lines[15], wait.line_16);
  }
}

void PrintTo(HangUp how, std::ostream* os) {
  *os << (how == HangUp::line ? "line" : how == HangUp::sighup ? "SIGHUP" : "SIGTERM");
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<Wait, HangUp>>& info) {
  const HangUp how = std::get<1>(info.param);
  return std::string(std::get<0>(info.param).name) + "_by_" +
         (how == HangUp::line     ? "line"
          : how == HangUp::sighup ? "SIGHUP"
                                  : "SIGTERM");
}

INSTANTIATE_TEST_SUITE_P(Waits, HangUpAtEveryWait,
                         ::testing::Combine(::testing::ValuesIn(waits()),
                                            ::testing::Values(HangUp::line, HangUp::sighup,
                                                              HangUp::sigterm)),
                         case_name);

}  // namespace
