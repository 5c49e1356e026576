// The real program killed with SIGKILL at random moments of scripted runs of
// every command that writes a file, in one table: deposits, withdrawals and
// transfers, a robbery, a lottery ticket and its draw, a win followed by a
// transfer or a robbery (whose checkpoints write the caller with the win in
// memory), a robbery whose victim's record cannot be written, the log
// viewer's seen marks, the day's maintenance at a door run's start, and the
// configuration editor's save.
// Each trial kills the real program with SIGKILL at a random moment; then
// every file is whole, the books (the accounts, the jackpot where a command
// moves it, the caller's time handed to the BBS) hold no more minutes than
// before, and, after the commands of the crime game and the lottery, the
// next caller gets in: the dead run's marker is taken over, and his run too
// leaves whole files and honest books. The seed is fixed and printed with
// any failure, and each scenario's trials are shared out among parallel
// cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "tests/harness/crash_trials.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/typing.h"

namespace {

using harness::CrashScenario;
using harness::DoorStep;
using harness::Program;
using harness::ScratchDir;
using harness::Side;

constexpr uint32_t SEED = 1996;
constexpr int BANK_TRIALS = 100;
constexpr double FIGHT_TIMEOUT = 60;  // the fight's pauses are real seconds

// JOHN (the caller, 60 minutes left, at the BBS's console) and MARY, who
// can receive; the settings as the sysop left them, counting the two.
void prepare_bank(const ScratchDir& dir) {
  harness::prepare_door(dir, harness::caller_lines("JOHN", false));
  reset_game_state();
  decode_config(dir.read_file(CONFIG_FILE_NAME).value());
  config_value(CV_ACCOUNT_COUNT) = 2;
  dir.write_file(CONFIG_FILE_NAME, encode_config());
  UserRecord john, mary;
  john.name.set("JOHN");
  john.balance = 100;
  mary.name.set("MARY");
  mary.balance = 50;
  dir.write_file(ACCOUNT_FILE_NAME, encode_user_record(john) + encode_user_record(mary));
}

std::string config(bool maintenance_due) {
  reset_game_state();
  set_default_config();
  game.drop_file_path.set(harness::DROP_FILE);
  game.last_maintenance_date.set(maintenance_due ? "01-01-1990" : harness::today());
  config_value(CV_ACCOUNT_COUNT) = 3;
  config_value(CV_CURRENT_JACKPOT) = 400;  // above the floor: nothing raises it
  config_value(CV_SANDMAN_CHANCE) = 0;     // his gifts are minutes from nowhere
  return encode_config();
}

// JOHN (the caller, at the BBS's console), MARY (unprotected, to be robbed)
// and PETE near the cap; a few notices for JOHN and MARY.
void prepare(const ScratchDir& dir, bool maintenance_due) {
  harness::prepare_door(dir, harness::caller_lines("JOHN", false));
  dir.write_file(CONFIG_FILE_NAME, config(maintenance_due));
  std::string accounts;
  for (const auto& [name, balance, cops] :
       {std::tuple{"JOHN", 200, 4}, {"MARY", 300, 0}, {"PETE", 2990, 9}}) {
    UserRecord record;
    record.name.set(name);
    record.balance = static_cast<int16_t>(balance);
    record.time_cops = static_cast<int16_t>(cops);
    accounts += encode_user_record(record);
  }
  dir.write_file(ACCOUNT_FILE_NAME, accounts);
  std::string notices;
  for (int owner : {1, 2, 1}) {
    LogRecord record;
    record.owner = static_cast<int16_t>(owner);
    record.date.set(harness::today());
    record.time.set("12:00");
    record.text = wrap_log_text("MARY transfered 5 minutes to your account.");
    notices += encode_log_record(record);
  }
  dir.write_file(LOG_FILE_NAME, notices);
}

// JOHN and seven others, the last, ZED, unprotected and beyond a file-size
// limit that every other file of the door stays below: his record cannot be
// written. No notices, so the log never reaches the limit either.
constexpr int UNWRITABLE_VICTIM_RECORD = 8;

void prepare_unwritable_victim(const ScratchDir& dir) {
  prepare(dir, false);
  std::filesystem::remove(dir.path_of(LOG_FILE_NAME));
  std::string accounts;
  for (const char* name : {"JOHN", "MARY", "PETE", "ANN", "BOB", "CLEO", "DAN", "ZED"}) {
    UserRecord record;
    record.name.set(name);
    record.balance = 200;
    accounts += encode_user_record(record);
  }
  dir.write_file(ACCOUNT_FILE_NAME, accounts);
  reset_game_state();
  decode_config(config(false));
  config_value(CV_ACCOUNT_COUNT) = UNWRITABLE_VICTIM_RECORD;
  dir.write_file(CONFIG_FILE_NAME, encode_config());
}

// Tickets with the pick 1111 until one wins (a draw matches at least one
// digit about one time in three).
DoorStep tickets_until_a_win() {
  return {
      "tickets until one wins", [](Program& door) {
        const auto row_24 = [&] { return door.screen(Side::local).row_text(24); };
        for (int ticket = 0; ticket < 30; ++ticket) {
          if (!harness::type_locally(
                  door, "b", harness::prompt_shows(door, Side::local, "Enter Your 4 Digit Number")))
            return false;
          if (!harness::type_locally(door, "1111\r", [&] {
                const std::string row = row_24();
                return row.find("Lose.") != std::string::npos ||
                       row.find("Min!") != std::string::npos ||
                       row.find("JACKPOT!") != std::string::npos;
              }))
            return false;
          // The result's pause ends at the next key, the next command's.
          if (row_24().find("Lose.") == std::string::npos) return true;
        }
        return false;
      }};
}

// The next caller gets past the marker the killed program left and leaves.
void next_caller_gets_in(const ScratchDir& dir) {
  Program next(dir, harness::door_options(false));
  EXPECT_TRUE(harness::reach_menu(next) &&
              harness::type_locally(next, "q", [&] { return !next.running(); }))
      << next.report();
  EXPECT_TRUE(next.wait_for_exit());
  EXPECT_FALSE(next.screen(Side::local).contains("in use on another node"));
  EXPECT_FALSE(dir.exists("ZELMORIN.USE"));
}

// Yes to the victim, the fight, then the menu, or the jail's offer, which
// is taken.
// The fight's pauses and the result's are what chance decides, not what the
// trial checks: each is ended at once.
DoorStep fight_and_jail() {
  return {"the fight", [](Program& door) {
            door.type(Side::local, "y");
            if (!harness::hurry_locally(
                    door,
                    [&] {
                      return door.screen(Side::local).row_text(24).find("Select Command [") !=
                                 std::string::npos ||
                             door.screen(Side::local).contains("pay up now");
                    },
                    FIGHT_TIMEOUT))
              return false;
            if (!door.screen(Side::local).contains("pay up now")) return true;
            door.type(Side::local, "y");
            return harness::hurry_locally(
                door, harness::prompt_shows(door, Side::local, "Select Command"));
          }};
}

// Yes to the victim, the fight's pauses ended at once, until `text` has
// been sent (its own pause may be over before the screen is looked at).
DoorStep fight_until(const std::string& text) {
  return {"the fight until " + text, [text](Program& door) {
            const std::size_t from = door.raw(Side::local).size();
            door.type(Side::local, "y");
            return harness::hurry_locally(
                door, [&] { return door.raw(Side::local).find(text, from) != std::string::npos; },
                FIGHT_TIMEOUT);
          }};
}

// S, until the notices and their "Press A Key To Continue" show.
DoorStep show_logs() {
  return {"s for the notices", [](Program& door) {
            return harness::type_locally(door, "s", [&] {
              return door.screen(Side::local).contains("Press A Key To Continue");
            });
          }};
}

// A key for "Press A Key To Continue", until the menu prompt is back.
DoorStep any_key_to_menu() {
  return {"a key back to the menu", [](Program& door) {
            door.type(Side::local, "x");
            return door.wait_until([&] {
              return door.screen(Side::local).row_text(24).find("Select Command [") !=
                     std::string::npos;
            });
          }};
}

// The day's maintenance and the title, the pause after its "Done!" ended
// as the title's is.
DoorStep through_maintenance() {
  return {"past the maintenance and the title", [](Program& door) {
            return harness::hurry_locally(
                door, harness::prompt_shows(door, Side::local, "Select Command"));
          }};
}

DoorStep editor_save() {
  return {"save and exit", [](Program& editor) {
            return editor.wait_for_text(Side::local, "[S] Save and Exit") &&
                   harness::type_locally(editor, "s", [&] { return !editor.running(); });
          }};
}

CrashScenario scenario(const std::string& name, bool maintenance_due, std::vector<DoorStep> steps,
                       bool editor = false) {
  CrashScenario s;
  s.name = name;
  s.prepare = [maintenance_due](const ScratchDir& dir) { prepare(dir, maintenance_due); };
  s.options = harness::door_options(false);
  s.steps = std::move(steps);
  if (editor) s.options.args = {"CONFIG"};
  s.books = [](const ScratchDir& dir) { return harness::door_books_with_jackpot(dir); };
  s.after_kill = next_caller_gets_in;
  return s;
}

// A run of the bank's commands: the books are the accounts and the BBS's
// time, and no next caller is needed (the marker is the crime game's
// concern here).
CrashScenario bank_scenario(const std::string& name, std::vector<DoorStep> steps) {
  CrashScenario s;
  s.name = name;
  s.prepare = prepare_bank;
  s.options = harness::door_options(false);
  s.steps = std::move(steps);
  s.trials = BANK_TRIALS;
  return s;
}

// The robbery of ZED, whose record the limit keeps from being written: it
// is told, not recorded.
CrashScenario unwritable_victim_scenario() {
  CrashScenario s =
      scenario("RobberyOfAnUnwritableVictim", false,
               {harness::enter_step(), harness::key_step("r", "Rob Specific Or Random User"),
                harness::key_step("s", "Rob Who"), harness::answer_step("ZED", "[Y/N]"),
                fight_until("The Robbery Could Not Be Recorded, Nothing Was Stolen."),
                harness::quit_step()});
  s.prepare = prepare_unwritable_victim;
  s.options.file_size_limit = (UNWRITABLE_VICTIM_RECORD - 1) * ACCOUNT_RECORD_SIZE;
  return s;
}

// Each scenario's trials in groups, which ctest runs side by side.
constexpr int GROUPS = 8;

class KillDuring : public ::testing::TestWithParam<harness::TrialGroup> {};

TEST_P(KillDuring, FilesStayWholeNoMinutesAppearAndTheNextCallerGetsIn) {
  harness::run_trial_group(GetParam(), SEED);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, KillDuring,
    ::testing::ValuesIn(harness::in_groups(
        {bank_scenario("Deposit",
                       {harness::enter_step(), harness::key_step("d", "Deposit How Much"),
                        harness::answer_step("10", "Done!"), harness::quit_step()}),
         bank_scenario("Withdrawal",
                       {harness::enter_step(), harness::key_step("w", "Withdraw How Much"),
                        harness::answer_step("10", "Done!"), harness::quit_step()}),
         bank_scenario("DepositThenTransfer",
                       {harness::enter_step(), harness::key_step("d", "Deposit How Much"),
                        harness::answer_step("10", "Done!"),
                        harness::key_step("x", "Transfer How Much"),
                        harness::answer_step("20", "Transfer To"),
                        harness::answer_step("mar", "Do You Mean MARY"),
                        harness::key_step("y", "Done!"), harness::quit_step()}),
         bank_scenario("WithdrawalTransferDeposit",
                       {harness::enter_step(), harness::key_step("w", "Withdraw How Much"),
                        harness::answer_step("5", "Done!"),
                        harness::key_step("x", "Transfer How Much"),
                        harness::answer_step("30", "Transfer To"),
                        harness::answer_step("mar", "Do You Mean MARY"),
                        harness::key_step("y", "Done!"), harness::key_step("d", "Deposit How Much"),
                        harness::answer_step("20", "Done!"), harness::quit_step()}),
         scenario("Robbery", false,
                  {harness::enter_step(), harness::key_step("r", "Rob Specific Or Random User"),
                   harness::key_step("s", "Rob Who"), harness::answer_step("MAR", "[Y/N]"),
                   fight_and_jail(), harness::quit_step()}),
         scenario("Lottery", false,
                  {harness::enter_step(), harness::key_step("b", "Enter Your 4 Digit Number"),
                   harness::answer_step("1234", "My Number:"), harness::quit_step()}),
         scenario("WinThenTransfer", false,
                  {harness::enter_step(), tickets_until_a_win(),
                   harness::key_step("x", "Transfer How Much"),
                   harness::answer_step("5", "Transfer To"),
                   harness::answer_step("mar", "Do You Mean MARY"), harness::key_step("y", "Done!"),
                   harness::quit_step()}),
         scenario("WinThenRobbery", false,
                  {harness::enter_step(), tickets_until_a_win(),
                   harness::key_step("r", "Rob Specific Or Random User"),
                   harness::key_step("s", "Rob Who"), harness::answer_step("MAR", "[Y/N]"),
                   fight_and_jail(), harness::quit_step()}),
         unwritable_victim_scenario(),
         scenario("LogViewer", false,
                  {harness::enter_step(), show_logs(), any_key_to_menu(), harness::quit_step()}),
         scenario("Maintenance", true, {through_maintenance(), harness::quit_step()}),
         scenario("EditorSave", false, {editor_save()}, true)},
        GROUPS)),
    [](const auto& case_info) { return harness::trial_group_name(case_info.param); });

}  // namespace
