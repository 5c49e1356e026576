// Whole door runs in-process on the hosts' drop files, named after RUN: what
// a BBS that reads DOOR.SYS back finds in lines 18 and 19, and what a host
// with a minute bank finds in MODUSER.DAT, when the writes go through or
// fail; what a BBS that reads nothing back is spared, and what a new caller
// is given there.
#include "terminal/time_return.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/drop_file_formats.h"
#include "data/game_state.h"
#include "data/moduser_file.h"
#include "startup/startup.h"
#include "tests/fakes/fake_env.h"
#include "tests/harness/door_setup.h"
#include "tests/prompt_lines.h"

namespace {

constexpr const char* DOOR_SYS = "NODE1/DOOR.SYS";

std::string door_sys() {
  std::string content;
  for (int n = 1; n <= 52; ++n) {
    std::string line = "kept " + std::to_string(n);
    if (n == 1) line = "COM1:";
    if (n == 10) line = "John";
    if (n == 15) line = "100";
    if (n == 18) line = "3600";
    if (n == 19) line = "60";
    if (n == 20) line = "GR";
    if (n == 36) line = "";
    content += line + "\r\n";
  }
  return content;
}

using harness::account_record;

class TimeReturnRun : public ::testing::Test {
 protected:
  void SetUp() override {
    set_default_config();
    game.drop_file_path.set("NOT-THIS.DAT");
    config_value(CV_ACCOUNT_COUNT) = 2;
    game.last_maintenance_date.set(env.clock.date);
    env.files.files["ZELMOR.CFG"] = encode_config();
    env.files.files[ACCOUNT_FILE_NAME] = account_record("JOHN", 100) + account_record("MARY", 50);
    env.files.files[DOOR_SYS] = door_sys();
  }
  // Also between the cases of one test: no setting carries over.
  void TearDown() override { env.process.variables.clear(); }
  void run(const char* time_return, const std::string& keys) {
    if (time_return) env.process.variables["ZELMOR_TIME_RETURN"] = time_return;
    env.console.type(keys, 1);
    run_program("RUN", DOOR_SYS);
  }
  UserRecord stored(int record_number) {
    return decode_user_record(env.files.files[ACCOUNT_FILE_NAME].substr(
        static_cast<std::size_t>(record_number - 1) * ACCOUNT_RECORD_SIZE, ACCOUNT_RECORD_SIZE));
  }
  // The seconds the caller spent in the door, on the fake clock.
  double spent() const { return env.clock.monotonic - game.run.start_monotonic; }

  FakeEnv env;
};

struct DoorSysCase {
  const char* what;
  const char* keys;
  const char* failing_file;  // every write to it from the first on fails
  int failing_from;
  int john;
  int withdrawn_today;
  int mary;
  int booked_seconds;  // the time change lines 18 and 19 must hold
};

void PrintTo(const DoorSysCase& c, std::ostream* os) {
  *os << c.what;
}

class DoorSysBooking : public TimeReturnRun, public ::testing::WithParamInterface<DoorSysCase> {};

TEST_P(DoorSysBooking, LinesEighteenAndNineteenHoldTheTimeLeftOnce) {
  const DoorSysCase& c = GetParam();
  if (c.failing_file) env.files.fail_writes_to(c.failing_file, c.failing_from);
  run("doorsys", c.keys);
  env.files.stop_failing();
  EXPECT_EQ(stored(1).balance, c.john);
  EXPECT_EQ(stored(1).withdrawn_today, c.withdrawn_today);
  EXPECT_EQ(stored(2).balance, c.mary);
  const int32_t left = static_cast<int32_t>(std::floor(3600 + c.booked_seconds - spent()));
  const std::string expected =
      door_sys_with_time_left(door_sys(), c.failing_file == DOOR_SYS ? 3600 : left);
  EXPECT_EQ(env.files.files[DOOR_SYS], expected);
  EXPECT_FALSE(env.files.readable("ZELMORIN.USE"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DoorSysBooking,
    ::testing::Values(
        DoorSysCase{"deposit and withdrawal", "d10\rw3\rq", nullptr, 0, 107, 3, 50, -420},
        DoorSysCase{"deposit, drop file unwritable", "d10\rq", DOOR_SYS, 1, 100, 0, 50, 0},
        // The BBS never gave the 24: the account keeps them.
        DoorSysCase{"withdrawals, drop file unwritable", "w8\rw8\rw8\rq", DOOR_SYS, 1, 100, 0, 50,
                    0},
        DoorSysCase{"withdrawal, account unwritable at exit", "w10\rq", ACCOUNT_FILE_NAME, 2, 100,
                    0, 50, 0},
        // The account keeps the deposit's minutes, so the BBS's file gets
        // them back: the caller loses nothing on either side.
        DoorSysCase{"deposit, account unwritable at exit", "d10\rq", ACCOUNT_FILE_NAME, 2, 100, 0,
                    50, 0},
        DoorSysCase{"deposit, then a transfer", "d10\rx5\rmar\ryq", nullptr, 0, 105, 0, 55, -600}),
    [](const auto& test) {
      std::string name;
      for (const char* c = test.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

// Deposits and withdrawals are refused before they ask; a transfer between
// accounts plays as before; the host's file is not touched.
TEST_F(TimeReturnRun, ABbsThatTakesNoTimeBackRefusesCallTimeMovesOnly) {
  run(nullptr, "d10\rw3\rx5\rmar\ryq");
  const std::string refusal = std::string("\x1b[1;31m") + NO_TIME_RETURN_TEXT;
  int refusals = 0;
  for (const std::string& line : prompt_lines(env.console.written)) {
    EXPECT_EQ(line.find("Deposit How Much"), std::string::npos);
    EXPECT_EQ(line.find("Withdraw How Much"), std::string::npos);
    if (line.starts_with(refusal)) ++refusals;
  }
  EXPECT_EQ(refusals, 2);
  EXPECT_EQ(stored(1).balance, 95);
  EXPECT_EQ(stored(1).withdrawn_today, 0);
  EXPECT_EQ(stored(2).balance, 55);
  EXPECT_EQ(env.files.files[DOOR_SYS], door_sys());
}

TEST_F(TimeReturnRun, AWayBackTheFileCannotCarryEndsTheRunBeforeAnythingIsTaken) {
  const std::string accounts = env.files.files[ACCOUNT_FILE_NAME];
  run("line16", "q");
  EXPECT_NE(env.console.written.find("ZELMOR_TIME_RETURN=line16 does not fit " +
                                     std::string(DOOR_SYS) + ". Terminating program."),
            std::string::npos);
  EXPECT_EQ(env.files.files[DOOR_SYS], door_sys());
  EXPECT_EQ(env.files.files[ACCOUNT_FILE_NAME], accounts);
  EXPECT_FALSE(env.files.readable("ZELMORIN.USE"));
}

// A mistyped word is told as such, not as a way the drop file cannot carry.
TEST_F(TimeReturnRun, AnUnknownWordIsToldAsUnknown) {
  run("nnone", "q");
  EXPECT_NE(env.console.written.find(
                "ZELMOR_TIME_RETURN=nnone is not a setting it knows. Terminating program."),
            std::string::npos)
      << env.console.written;
  EXPECT_EQ(env.files.files[DOOR_SYS], door_sys());
  EXPECT_FALSE(env.files.readable("ZELMORIN.USE"));
}

// A new caller where no time goes back starts with minutes he can play
// with, a grant the sysop reads about; where time goes back he starts at 0.
TEST_F(TimeReturnRun, ANewAccountStartsWithTheGrantOnlyWhereNoTimeGoesBack) {
  struct Case {
    const char* time_return;
    const char* starting;  // ZELMOR_STARTING_BALANCE, nullptr for unset
    int balance;
  };
  // With several nodes too, where his record is written as his changes to
  // the file's: the grant is one of them.
  for (const char* nodes : {"one", "many"})
    for (const Case& c : {Case{nullptr, nullptr, 30}, Case{nullptr, "75", 75},
                          Case{nullptr, "0", 0}, Case{"doorsys", "75", 0}}) {
      SCOPED_TRACE(std::string(c.time_return ? c.time_return : "none") + " " +
                   (c.starting ? c.starting : "unset") + " " + nodes);
      SetUp();
      env.process.variables["ZELMOR_NODES"] = nodes;
      config_value(CV_MIN_JACKPOT) = 0;  // the jackpot's own grant stays out of the count
      env.files.files["ZELMOR.CFG"] = encode_config();
      std::string file = door_sys();
      file.replace(file.find("John"), 4, "Newcomer");
      env.files.files[DOOR_SYS] = file;
      env.files.files["ZELMSYS.LOG"] = "";
      if (c.starting) env.process.variables["ZELMOR_STARTING_BALANCE"] = c.starting;
      run(c.time_return, "q");
      TearDown();
      EXPECT_EQ(stored(3).name.trimmed(), "NEWCOMER");
      EXPECT_EQ(stored(3).balance, c.balance);
      const bool told = env.files.files["ZELMSYS.LOG"].find("New account NEWCOMER starts with " +
                                                            std::to_string(c.balance) +
                                                            " minutes") != std::string::npos;
      EXPECT_EQ(told, c.balance > 0) << env.files.files["ZELMSYS.LOG"];
      EXPECT_EQ(game.run.seconds_granted, 60 * c.balance);
    }
}

TEST_F(TimeReturnRun, AStartingBalanceThatIsNoNumberEndsTheRunBeforeAnythingIsTaken) {
  const std::string accounts = env.files.files[ACCOUNT_FILE_NAME];
  env.process.variables["ZELMOR_STARTING_BALANCE"] = "lots";
  run(nullptr, "q");
  EXPECT_NE(env.console.written.find(
                "ZELMOR_STARTING_BALANCE=lots is not a number of minutes. Terminating program."),
            std::string::npos);
  EXPECT_EQ(env.files.files[ACCOUNT_FILE_NAME], accounts);
  EXPECT_FALSE(env.files.readable("ZELMORIN.USE"));
}

constexpr const char* DOOR32_SYS = "NODE1/DOOR32.SYS";
constexpr const char* MODUSER_DAT = "NODE1/MODUSER.DAT";

// A local log-on (comm type 0) with 44 minutes left, of which the minute
// bank holds `bank`.
class ModUserRun : public TimeReturnRun {
 protected:
  void SetUp() override {
    TimeReturnRun::SetUp();
    env.files.files[DOOR32_SYS] = "0\n0\n0\nBBS\n1\nJohn Real\nJohn\n100\n44\n1\n1\n";
  }
  void run_moduser(const char* bank, const std::string& keys) {
    if (bank) env.process.variables["ZELMOR_MINUTE_BANK"] = bank;
    env.process.variables["ZELMOR_TIME_RETURN"] = "moduser";
    env.console.type(keys, 1);
    run_program("RUN", DOOR32_SYS);
  }
  // What the host's bank holds after it read MODUSER.DAT, clamped at 0 as
  // the host clamps it; the bank as it was when there is no file.
  int bank_after(int bank) {
    if (!env.files.readable(MODUSER_DAT)) return bank;
    const std::string content = env.files.files[MODUSER_DAT];
    const auto lines = drop_file_text_lines(content);
    EXPECT_EQ(lines.size(), 9u) << content;
    for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i], "") << "line " << i + 1;
    return std::max(0, bank + static_cast<int>(drop_file_number(lines.back())));
  }
};

struct ModUserCase {
  const char* what;
  const char* keys;
  const char* failing_file;  // every write to it from the n-th on fails
  int failing_from;
  int john;            // his balance afterwards (100 before)
  int bank;            // the host's bank afterwards (20 before)
  const char* prompt;  // a deposit prompt that must show, or ""
};

void PrintTo(const ModUserCase& c, std::ostream* os) {
  *os << c.what;
}

class ModUserBooking : public ModUserRun, public ::testing::WithParamInterface<ModUserCase> {};

TEST_P(ModUserBooking, TheBankTakesWhatTheAccountGainsOnce) {
  const ModUserCase& c = GetParam();
  if (c.failing_file) env.files.fail_writes_to(c.failing_file, c.failing_from);
  run_moduser("20", c.keys);
  env.files.stop_failing();
  EXPECT_EQ(stored(1).balance, c.john);
  EXPECT_EQ(bank_after(20), c.bank);
  // The books through the host's eyes: never more than before.
  EXPECT_LE(stored(1).balance + stored(2).balance + bank_after(20), 100 + 50 + 20);
  if (*c.prompt) {
    EXPECT_NE(env.console.written.find(c.prompt), std::string::npos);
  }
  EXPECT_FALSE(env.files.readable("ZELMORIN.USE"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ModUserBooking,
    ::testing::Values(
        ModUserCase{"deposit and withdrawal", "d10\rw3\rq", nullptr, 0, 107, 13,
                    "Deposit How Much [20 minutes max]? "},
        // Above the bank the host would clamp what it takes at 0.
        ModUserCase{"deposit above the bank refused", "d21\rq", nullptr, 0, 100, 20,
                    "You Can't Deposit That Amount!"},
        ModUserCase{"withdrawal raises the deposit's limit", "w10\rd30\rq", nullptr, 0, 120, 0,
                    "Deposit How Much [30 minutes max]? "},
        ModUserCase{"deposit, bank file unwritable", "d10\rq", MODUSER_DAT, 1, 100, 20, ""},
        ModUserCase{"withdrawal, bank file unwritable", "w10\rq", MODUSER_DAT, 1, 100, 20, ""},
        ModUserCase{"deposit, account unwritable at exit", "d10\rq", ACCOUNT_FILE_NAME, 2, 100, 20,
                    ""},
        ModUserCase{"deposit, then a transfer", "d10\rx5\rmar\ryq", nullptr, 0, 105, 10, ""}),
    [](const auto& test) {
      std::string name;
      for (const char* c = test.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

TEST_F(ModUserRun, AMissingOrMalformedBankEndsTheRunBeforeAnythingIsTaken) {
  const std::string accounts = env.files.files[ACCOUNT_FILE_NAME];
  for (const char* bank : {static_cast<const char*>(nullptr), "", "-5", "12 ", "%M"}) {
    SCOPED_TRACE(bank ? bank : "unset");
    env.console.written.clear();
    if (!bank) env.process.variables.erase("ZELMOR_MINUTE_BANK");
    run_moduser(bank, "d5\rq");
    EXPECT_NE(env.console.written.find("ZELMOR_TIME_RETURN=moduser needs the caller's minute "
                                       "bank in ZELMOR_MINUTE_BANK"),
              std::string::npos)
        << env.console.written;
    EXPECT_EQ(env.files.files[ACCOUNT_FILE_NAME], accounts);
    EXPECT_FALSE(env.files.readable(MODUSER_DAT));
    EXPECT_FALSE(env.files.readable("ZELMORIN.USE"));
  }
}

TEST(ModUserFile, EightBlankLinesThenTheMinutes) {
  EXPECT_EQ(moduser_content(-7), "\n\n\n\n\n\n\n\n-7\n");
  EXPECT_EQ(moduser_content(12), "\n\n\n\n\n\n\n\n12\n");
  EXPECT_EQ(moduser_path("/sbbs/node1/DOOR32.SYS"), "/sbbs/node1/MODUSER.DAT");
  EXPECT_EQ(moduser_path("DOOR32.SYS"), "MODUSER.DAT");
}

struct RefusedFileCase {
  const char* what;
  std::string content;
  const char* time_return;
  std::string message;
};

// A file no BBS writes, or one whose time the door cannot hand back as the
// file's own figure, is refused at entry with the reason on the local
// screen; nothing is taken and the file is never rewritten.
TEST_F(TimeReturnRun, AHostileDropFileIsRefusedAtEntryAndNeverWritten) {
  std::string door_sys_with_18_19 = door_sys();
  door_sys_with_18_19.replace(door_sys_with_18_19.find("3600\r\n60\r\n"), 10, "-3600\r\n60\r\n");
  std::string lines34;
  for (int n = 1; n <= 34; ++n)
    lines34 += std::string(n == 2    ? "JOHN"
                           : n == 7  ? "60"
                           : n == 10 ? "TRUE"
                           : n == 16 ? "-2147483000"
                                     : "") +
               "\r\n";
  const RefusedFileCase cases[] = {
      {"empty", "", "doorsys", "it has 0 lines, where a DOOR.SYS has 31 or more"},
      {"17 lines", door_sys().substr(0, door_sys().find("3600\r\n")), "doorsys",
       "it has 17 lines, where a DOOR.SYS has 31 or more"},
      {"18 against 19", door_sys_with_18_19, "doorsys",
       "line 18 gives -3600 seconds but line 19 60 minutes"},
      {"blank names",
       [] {
         std::string content = door_sys();
         content.replace(content.find("John"), 4, "    ");
         return content;
       }(),
       "doorsys", "it names no caller"},
  };
  const std::string accounts = env.files.files[ACCOUNT_FILE_NAME];
  for (const RefusedFileCase& c : cases) {
    env.files.files[DOOR_SYS] = c.content;
    env.console.written.clear();
    run(c.time_return, "d10\rq");
    EXPECT_NE(env.console.written.find(std::string(DOOR_SYS) + " is refused: " + c.message +
                                       ". Terminating program."),
              std::string::npos)
        << c.what << "\n"
        << env.console.written;
    EXPECT_EQ(env.files.files[DOOR_SYS], c.content) << c.what;
    EXPECT_EQ(env.files.files[ACCOUNT_FILE_NAME], accounts) << c.what;
    EXPECT_FALSE(env.files.readable("ZELMORIN.USE")) << c.what;
  }
  // The 34-line file's line 16 beyond what the door carries.
  env.process.variables.erase("ZELMOR_TIME_RETURN");
  env.files.files["DORINFO.DAT"] = lines34;
  env.console.written.clear();
  env.console.type("d10\rq", 1);
  run_program("RUN", "DORINFO.DAT");
  EXPECT_NE(env.console.written.find("DORINFO.DAT is refused: line 16 gives -2147483000 seconds, "
                                     "more than the door can carry. Terminating program."),
            std::string::npos)
      << env.console.written;
  EXPECT_EQ(env.files.files["DORINFO.DAT"], lines34);
  EXPECT_EQ(env.files.files[ACCOUNT_FILE_NAME], accounts);
}

}  // namespace
