// Every command that writes a file, crashed after its N-th file operation
// for every N until it completes, then a fresh start on what the crash left:
// the next caller's door run. After the crash and after the next run every
// file is whole and the books (the minutes in all accounts, the jackpot and
// the BBS's time on line 16 of the drop file) hold no more than at the
// start; a run that nothing stopped leaves exactly the files of a clean
// run. The kill -9 trials of the real program (tests/e2e) check the same
// from outside, at random moments; this loop misses no moment in between.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "platform/random.h"
#include "startup/startup.h"
#include "tests/fakes/fake_env.h"
#include "tests/fakes/scripted_caller.h"
#include "tests/harness/crash_trials.h"
#include "tests/harness/door_setup.h"
#include "tests/harness/host_emulator.h"

namespace {

using Files = std::map<std::string, std::string>;

constexpr const char* TODAY = "03-15-1996";  // the fake clock's date
constexpr int JOHN = 0, MARY = 1;            // the caller and the one he robs or pays

harness::DoorFiles reader(const Files& files) {
  return [&files](const std::string& name) -> std::optional<std::string> {
    const auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
}

// The door directory before the operation, as a case arranges it.
struct Door {
  std::vector<UserRecord> accounts;
};

struct CrashCase {
  const char* name;
  std::vector<CallerStep> steps;
  // What the clean run must show, so that the case tests what it names.
  const char* ending;
  std::function<void(Door&)> arrange = nullptr;
  std::vector<double> draws = {};  // the generator's first fractions
  const char* command = "RUN";
  std::vector<int> console_keys = {};  // the sysop's, for the editor
  const char* caller = "JOHN";
  // The caller comes from a host with a minute bank: a DOOR32.SYS, his time
  // going back through MODUSER.DAT.
  bool minute_bank = false;
};

void PrintTo(const CrashCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr const char* DOOR32_SYS = "DOOR32.SYS";
constexpr const char* MODUSER_DAT = "MODUSER.DAT";

std::string drop_file(const std::string& caller) {
  return harness::caller_drop_file(caller, true);
}

// JOHN (the caller, on the line, 60 minutes left), MARY and PETE near the
// cap; a jackpot above its floor of none, so no rule raises it; no
// Sandman, whose gifts are minutes from nowhere; a few notices.
Files directory(const CrashCase& c) {
  const FakeEnv env;  // the notices' date and time
  set_default_config();
  game.drop_file_path.set(c.minute_bank ? DOOR32_SYS : harness::DROP_FILE);
  game.last_maintenance_date.set(TODAY);
  config_value(CV_CURRENT_JACKPOT) = 400;
  config_value(CV_MIN_JACKPOT) = 0;
  config_value(CV_SANDMAN_CHANCE) = 0;
  config_value(CV_SANDMAN_PERIOD) = INT16_MAX;  // not even the Sandman's draw
  config_value(CV_JAIL_FEE) = 10;
  Door door;
  for (const auto& [name, balance, cops] :
       {std::tuple{"JOHN", 200, 4}, {"MARY", 300, 0}, {"PETE", 2990, 9}}) {
    UserRecord record;
    record.name.set(name);
    record.balance = static_cast<int16_t>(balance);
    record.time_cops = static_cast<int16_t>(cops);
    door.accounts.push_back(record);
  }
  if (c.arrange) c.arrange(door);
  config_value(CV_ACCOUNT_COUNT) = static_cast<int16_t>(door.accounts.size());
  Files files;
  files[CONFIG_FILE_NAME] = encode_config();
  for (const UserRecord& record : door.accounts)
    files[ACCOUNT_FILE_NAME] += encode_user_record(record);
  for (int owner : {1, 2, 1}) {
    LogRecord record = new_log_record("MARY transfered 5 minutes to your account.", owner);
    files[LOG_FILE_NAME] += encode_log_record(record);
  }
  if (c.minute_bank) {
    files[DOOR32_SYS] = "2\r\n5\r\n0\r\nBBS\r\n1\r\nReal Name\r\n" + std::string(c.caller) +
                        "\r\n100\r\n60\r\n1\r\n1\r\n";
  } else {
    files[harness::DROP_FILE] = drop_file(c.caller);
  }
  reset_game_state();
  return files;
}

// One run of the case on `files`, crashed after `operations` file
// operations (none when it needs fewer), then the disk as the next process
// finds it.
struct RunResult {
  Files files;
  int operations = 0;
  std::string sent;
  bool script_done = false;
};

// The environment every run_case starts its door with, as a BBS sets it.
std::map<std::string, std::string> door_variables;

RunResult run_case(const CrashCase& c, const Files& files, int operations) {
  FakeEnv env;
  env.process.variables = door_variables;
  env.files.files = files;
  script_random_fractions(c.draws);
  for (std::size_t i = 0; i < c.console_keys.size(); ++i)
    env.console.press({c.console_keys[i]}, 0.1 * static_cast<double>(i + 1));
  ScriptedCaller caller(env, c.steps);
  env.files.crash_after(operations);
  run_program(c.command);
  env.files.restart();
  script_random_fractions({});
  std::string shown = env.line.sent + env.console.written;
  for (int row = 1; row <= 24; ++row) shown += env.console.video_row(row) + "\n";
  return {env.files.files, env.files.mutations, shown, caller.finished()};
}

std::vector<int> keys(const std::string& text) {
  return {text.begin(), text.end()};
}

class CrashLoop : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashLoop, FilesStayWholeAndNoMinuteAppears) {
  const CrashCase& c = GetParam();
  const Files start = directory(c);
  const int64_t books = harness::books_with_jackpot_in(reader(start));
  const RunResult clean = run_case(c, start, 1 << 20);
  ASSERT_TRUE(clean.script_done) << "the script did not run to its end:\n" << clean.sent;
  ASSERT_NE(clean.sent.find(c.ending), std::string::npos) << "no '" << c.ending << "':\n"
                                                          << clean.sent;
  ASSERT_NE(clean.files, start) << "the clean run wrote nothing";
  ASSERT_EQ(harness::torn_files_in(reader(clean.files)), "");
  ASSERT_LE(harness::books_with_jackpot_in(reader(clean.files)), books);

  for (int n = 0; n <= clean.operations; ++n) {
    SCOPED_TRACE("crashed after file operation " + std::to_string(n) + " of " +
                 std::to_string(clean.operations));
    const RunResult crashed = run_case(c, start, n);
    EXPECT_EQ(harness::torn_files_in(reader(crashed.files)), "");
    EXPECT_LE(harness::books_with_jackpot_in(reader(crashed.files)), books)
        << "minutes were created";
    if (n == clean.operations) {
      EXPECT_EQ(crashed.files, clean.files) << "nothing crashed, yet the files differ";
    }
    const RunResult next =
        run_case(CrashCase{"next caller", {{"Select Command [", "q"}}, ""}, crashed.files, 1 << 20);
    // He may find himself in jail: he got in all the same.
    EXPECT_NE(next.sent.find("Welcomes "), std::string::npos) << next.sent;
    EXPECT_EQ(next.files.count("ZELMORIN.USE"), 0u);
    EXPECT_EQ(harness::torn_files_in(reader(next.files)), "") << "after the next caller";
    EXPECT_LE(harness::books_with_jackpot_in(reader(next.files)), books)
        << "minutes were created by the next caller";
    if (::testing::Test::HasFailure()) return;
  }
}

// The same loop under a host with a minute bank, whose side is that bank
// as the host finds it after reading MODUSER.DAT back (and deleting it)
// once each run has ended. The books through its eyes, the accounts, the
// jackpot and the bank, never grow.
class HostBankCrashLoop : public ::testing::TestWithParam<CrashCase> {
 protected:
  static constexpr int BANK = 25;
  void TearDown() override { door_variables.clear(); }
  // Runs the case with the host's bank, then has the host read it back.
  RunResult run_with_bank(const CrashCase& c, const Files& files, int operations, int& bank) {
    door_variables["ZELMOR_TIME_RETURN"] = "moduser";
    door_variables["ZELMOR_MINUTE_BANK"] = std::to_string(bank);
    RunResult result = run_case(c, files, operations);
    const auto found = result.files.find(MODUSER_DAT);
    bool whole = true;
    bank = harness::minute_bank_after_door(
        found == result.files.end() ? std::nullopt : std::optional<std::string>(found->second),
        bank, whole);
    EXPECT_TRUE(whole) << "MODUSER.DAT is torn";
    result.files.erase(MODUSER_DAT);
    return result;
  }
  static int64_t books(const Files& files, int bank) {
    return harness::books_with_jackpot_in(reader(files)) + 60LL * bank;
  }
  static std::string torn(const Files& files) {
    std::string found = harness::torn_files_in(reader(files));
    const std::string no_34_line_file = "The drop file is torn. ";
    if (const size_t at = found.find(no_34_line_file); at != std::string::npos)
      found.erase(at, no_34_line_file.size());
    return found;
  }
};

TEST_P(HostBankCrashLoop, NoMinuteAppearsInTheBooksThroughTheHostsEyes) {
  CrashCase c = GetParam();
  c.minute_bank = true;
  const Files start = directory(c);
  const int64_t before = books(start, BANK);
  int clean_bank = BANK;
  const RunResult clean = run_with_bank(c, start, 1 << 20, clean_bank);
  ASSERT_TRUE(clean.script_done) << "the script did not run to its end:\n" << clean.sent;
  ASSERT_NE(clean.sent.find(c.ending), std::string::npos) << "no '" << c.ending << "':\n"
                                                          << clean.sent;
  ASSERT_EQ(torn(clean.files), "");
  ASSERT_LE(books(clean.files, clean_bank), before);

  for (int n = 0; n <= clean.operations; ++n) {
    SCOPED_TRACE("crashed after file operation " + std::to_string(n) + " of " +
                 std::to_string(clean.operations));
    int bank = BANK;
    const RunResult crashed = run_with_bank(c, start, n, bank);
    EXPECT_EQ(torn(crashed.files), "");
    EXPECT_LE(books(crashed.files, bank), before) << "minutes were created";
    CrashCase next_caller{"next caller", {{"Select Command [", "q"}}, ""};
    next_caller.minute_bank = true;
    const RunResult next = run_with_bank(next_caller, crashed.files, 1 << 20, bank);
    EXPECT_NE(next.sent.find("Welcomes "), std::string::npos) << next.sent;
    EXPECT_EQ(torn(next.files), "") << "after the next caller";
    EXPECT_LE(books(next.files, bank), before) << "minutes were created by the next caller";
    if (::testing::Test::HasFailure()) return;
  }
}

const CallerStep MENU_QUIT{"Select Command [", "q"};

std::vector<CallerStep> then_quit(std::vector<CallerStep> steps) {
  steps.push_back(MENU_QUIT);
  return steps;
}

const std::vector<CallerStep> DEPOSIT = {{"Select Command [", "d"}, {"Deposit How Much", "10\r"}};
const std::vector<CallerStep> WITHDRAWAL = {{"Select Command [", "w"},
                                            {"Withdraw How Much", "10\r"}};
const std::vector<CallerStep> TRANSFER = {{"Select Command [", "x"},
                                          {"Transfer How Much", "20\r"},
                                          {"Transfer To", "mar\r"},
                                          {"Do You Mean MARY", "y"}};
// JOHN picks 1234 and the first draw is 1234: the jackpot is his.
const std::vector<CallerStep> LOTTERY = {{"Select Command [", "b"},
                                         {"Enter Your 4 Digit Number", "1234\r"}};
const std::vector<double> JACKPOT_DRAW = {0.12345};
const std::vector<CallerStep> ROBBERY = {{"Select Command [", "r"},
                                         {"Rob Specific Or Random User", "s"},
                                         {"Rob Who", "MAR\r"},
                                         {"[Y/N]", "y"}};

std::vector<CallerStep> operator+(std::vector<CallerStep> a, const std::vector<CallerStep>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// MARY's defences and the chances that decide her fight whatever the draws.
std::function<void(Door&)> defences(int traps, int cops, std::map<int, int> settings) {
  return [=](Door& door) {
    door.accounts[MARY].booby_traps = static_cast<int16_t>(traps);
    door.accounts[MARY].time_cops = static_cast<int16_t>(cops);
    for (const auto& [index, value] : settings) config_value(index) = static_cast<int16_t>(value);
  };
}

const std::function<void(Door&)> UNGUARDED = defences(0, 0, {});
// Every trap goes off and every hit is an arrest.
const std::function<void(Door&)> SURE_ARREST =
    defences(1, 0, {{CV_BOOBY_TRAP_TRIGGER_CHANCE, 100}, {CV_ARREST_SUCCESS_RATE, 100}});

INSTANTIATE_TEST_SUITE_P(
    Operations, CrashLoop,
    ::testing::Values(
        CrashCase{"Deposit", then_quit(DEPOSIT), "Done!"},
        CrashCase{"Withdrawal", then_quit(WITHDRAWAL), "Done!"},
        CrashCase{"Transfer", then_quit(TRANSFER), "Done!"},
        CrashCase{"DepositThenHangUp",
                  DEPOSIT + std::vector<CallerStep>{{"Select Command [", "", false, true}},
                  "Loss of Carrier"},
        CrashCase{"RobberyTheft", then_quit(ROBBERY), "Success! You Managed To Steal", UNGUARDED},
        // Two traps that never go off, two cops who always die: a theft
        // that costs MARY her defences.
        CrashCase{"RobberyThroughTrapsAndCops", then_quit(ROBBERY), "Success! You Managed To Steal",
                  defences(2, 2,
                           {{CV_BOOBY_TRAP_TRIGGER_CHANCE, 0},
                            {CV_COP_ELUDE_CHANCE, 0},
                            {CV_COP_KILL_CHANCE, 100}})},
        // Two cops eluded one after the other; ESC before the second.
        CrashCase{
            "RobberyCalledOff",
            then_quit(ROBBERY + std::vector<CallerStep>{{"Hit <ESC> To Abort.", "\x1b", true}}),
            "You Manage To Return Unscathed, But Empty Handed.",
            defences(0, 2, {{CV_COP_ELUDE_CHANCE, 0}, {CV_COP_KILL_CHANCE, 0}})},
        // Four traps that always go off and never arrest: wounds enough.
        CrashCase{
            "RobberyTrapWounds", then_quit(ROBBERY),
            "You Are Seriously Wounded But Manage To Escape Capture.",
            defences(4, 0, {{CV_BOOBY_TRAP_TRIGGER_CHANCE, 100}, {CV_ARREST_SUCCESS_RATE, 0}})},
        CrashCase{"RobberyArrestPaysOut",
                  then_quit(ROBBERY + std::vector<CallerStep>{{"pay up now", "y"}}),
                  "You are released, however, you are on probation", SURE_ARREST},
        CrashCase{"RobberyArrestStaysInJail",
                  ROBBERY + std::vector<CallerStep>{{"pay up now", "n"}}, "Then, ROT!",
                  SURE_ARREST},
        CrashCase{"LotteryWin", then_quit(LOTTERY), "You Matched 4", nullptr, JACKPOT_DRAW},
        CrashCase{"LotteryWinThenTransfer", then_quit(LOTTERY + TRANSFER), "Done!", nullptr,
                  JACKPOT_DRAW},
        CrashCase{"LotteryWinThenRobbery", then_quit(LOTTERY + ROBBERY),
                  "Success! You Managed To Steal", UNGUARDED, JACKPOT_DRAW},
        CrashCase{"LogViewer",
                  then_quit({{"Select Command [", "s"}, {"Press A Key To Continue", "x"}}),
                  "Press A Key To Continue"},
        // Every case ends in the exit; a new caller's is the one with most to
        // write: his account, the count that holds it, the drop file.
        CrashCase{
            "NewCallersExit", {MENU_QUIT}, "Exiting To BBS...", nullptr, {}, "RUN", {}, "NEWCOMER"},
        CrashCase{"EditorSave", {}, "", nullptr, {}, "CONFIG", keys("bc5\rxs")}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

INSTANTIATE_TEST_SUITE_P(Operations, HostBankCrashLoop,
                         ::testing::Values(CrashCase{"Deposit", then_quit(DEPOSIT), "Done!"},
                                           CrashCase{"Withdrawal", then_quit(WITHDRAWAL), "Done!"},
                                           CrashCase{"Transfer", then_quit(TRANSFER), "Done!"},
                                           CrashCase{"DepositThenTransfer",
                                                     then_quit(DEPOSIT + TRANSFER), "Done!"},
                                           CrashCase{"LotteryWin", then_quit(LOTTERY),
                                                     "You Matched 4", nullptr, JACKPOT_DRAW}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
