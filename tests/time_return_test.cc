// Whole door runs in-process on the hosts' drop files, named after RUN: what
// a BBS that reads DOOR.SYS back finds in lines 18 and 19 when the writes go
// through or fail, and what a BBS that reads nothing back is spared.
#include "terminal/time_return.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/drop_file_formats.h"
#include "data/game_state.h"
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
        DoorSysCase{"withdrawal, drop file unwritable", "w10\rq", DOOR_SYS, 1, 90, 10, 50, 0},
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

}  // namespace
