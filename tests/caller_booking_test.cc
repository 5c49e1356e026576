// The books of whole door runs in-process: what the account file and line
// 16 of the drop file hold after deposits, withdrawals and transfers when a
// write fails, when the account file is full, and when a count was lost.
// The rule behind every case: the minutes in the accounts plus the BBS's
// time never grow.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "data/account_file.h"
#include "data/coding.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "platform/env.h"
#include "platform/random.h"
#include "startup/startup.h"
#include "tests/fakes/fake_env.h"
#include "tests/harness/door_setup.h"

namespace {

constexpr const char* DROP = "DORINFO.DAT";

std::string drop_file(const std::string& name) {
  std::vector<std::string> lines(34);
  lines[1] = name;
  lines[4] = "1";
  lines[5] = "1";
  lines[6] = "60";
  lines[9] = "TRUE";
  lines[10] = "100";
  lines[15] = "0";
  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  return content;
}

using harness::account_record;

class CallerBookingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_default_config();
    game.drop_file_path.set(DROP);
    config_value(CV_ACCOUNT_COUNT) = 2;
    // Today's maintenance is done, so the only writes are the run's own.
    game.last_maintenance_date.set(env.clock.date);
    env.files.files["ZELMOR.CFG"] = encode_config();
    env.files.files[ACCOUNT_FILE_NAME] = account_record("JOHN", 100) + account_record("MARY", 50);
    env.files.files[DROP] = drop_file("JOHN");
  }

  // The keys at the sysop's keyboard (the title, "Done!" and the other
  // pauses end at a waiting key), then the whole run.
  void run(const std::string& keys) {
    env.console.type(keys, 1);
    run_program("RUN");
  }

  UserRecord stored(int record_number) {
    return decode_user_record(env.files.files[ACCOUNT_FILE_NAME].substr(
        static_cast<std::size_t>(record_number - 1) * ACCOUNT_RECORD_SIZE, ACCOUNT_RECORD_SIZE));
  }
  // Line 16 as the BBS finds it.
  std::string line_16() {
    const std::string& content = env.files.files[DROP];
    std::size_t at = 0;
    for (int line = 1; line < 16; ++line) at = content.find("\r\n", at) + 2;
    return content.substr(at, content.find("\r\n", at) - at);
  }
  // The minutes in both accounts and the BBS's time, in seconds.
  int books() { return 60 * (stored(1).balance + stored(2).balance) + std::stoi(line_16()); }

  FakeEnv env;
};

struct BookingCase {
  const char* what;
  const char* keys;
  const char* failing_file;  // every write to it fails; nullptr: none
  int failing_from;          // the first write of that file that fails
  int john;                  // what the files hold afterwards
  int withdrawn_today;
  int mary;
  const char* line_16;
};

void PrintTo(const BookingCase& c, std::ostream* os) {
  *os << c.what;
}

class ExitBooking : public CallerBookingTest, public ::testing::WithParamInterface<BookingCase> {};

// The account file's first write is the entry's check that it can be
// written, so its exit write is its second.
TEST_P(ExitBooking, NeverShowsAMoveOnBothSides) {
  const BookingCase& c = GetParam();
  const int before = books();
  if (c.failing_file) env.files.fail_writes_to(c.failing_file, c.failing_from);
  run(c.keys);
  env.files.stop_failing();
  EXPECT_EQ(stored(1).balance, c.john);
  EXPECT_EQ(stored(1).withdrawn_today, c.withdrawn_today);
  EXPECT_EQ(stored(2).balance, c.mary);
  EXPECT_EQ(line_16(), c.line_16);
  EXPECT_LE(books(), before);
  EXPECT_FALSE(env.files.readable("ZELMORIN.USE"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ExitBooking,
    ::testing::Values(
        BookingCase{"deposit and withdrawal, no fault", "d10\rw3\rq", nullptr, 0, 107, 3, 50,
                    "-420"},
        BookingCase{"deposit, drop file unwritable", "d10\rq", DROP, 1, 100, 0, 50, "0"},
        BookingCase{"both, drop file unwritable", "d10\rw3\rq", DROP, 1, 100, 0, 50, "0"},
        // The BBS never gave the 10: the account keeps them.
        BookingCase{"withdrawal, drop file unwritable", "w10\rq", DROP, 1, 100, 0, 50, "0"},
        BookingCase{"withdrawals, drop file unwritable", "w8\rw8\rw8\rq", DROP, 1, 100, 0, 50, "0"},
        BookingCase{"withdrawal, account unwritable at exit", "w10\rq", ACCOUNT_FILE_NAME, 2, 100,
                    0, 50, "0"},
        // Line 16 is written first but taken back: both sides keep the 10.
        BookingCase{"deposit, account unwritable at exit", "d10\rq", ACCOUNT_FILE_NAME, 2, 100, 0,
                    50, "0"},
        // The checkpoint before the receiver books the deposit; the exit
        // must not book it again.
        BookingCase{"deposit, then a transfer", "d10\rx5\rmar\ryq", nullptr, 0, 105, 0, 55, "-600"},
        // The checkpoint cannot book the deposit, so the caller's record
        // leaves it out; the gift itself still moves, payer first.
        BookingCase{"deposit, then a transfer, drop file unwritable", "d10\rx5\rmar\ryq", DROP, 1,
                    95, 0, 55, "0"},
        BookingCase{"withdrawal, then a transfer, drop file unwritable", "w10\rx5\rmar\ryq", DROP,
                    1, 95, 0, 55, "0"}),
    [](const auto& case_info) {
      std::string name;
      for (const char* c = case_info.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

// The sysop's log tells what the books hold, not what was typed: with the
// drop file unwritable no minute moved either way.
TEST_F(CallerBookingTest, TheRunLineShowsOnlyWhatWasBooked) {
  for (const char* keys : {"w8\rw8\rw8\rq", "d10\rq", "d10\rw3\rq"}) {
    env.files.files.erase("ZELMSYS.LOG");
    env.files.fail_writes_to(DROP);
    run(keys);
    env.files.stop_failing();
    const std::string log = env.files.files["ZELMSYS.LOG"];
    EXPECT_NE(log.find("end=quit caller=\"JOHN\" time=0 deposited=0 withdrawn=0 "),
              std::string::npos)
        << keys << "\n"
        << log;
    EXPECT_EQ(stored(1).balance, 100) << keys;
  }
  // Booked, the same moves are logged as typed.
  env.files.files.erase("ZELMSYS.LOG");
  run("d10\rw3\rq");
  EXPECT_NE(env.files.files["ZELMSYS.LOG"].find("time=-420 deposited=10 withdrawn=3 "),
            std::string::npos)
      << env.files.files["ZELMSYS.LOG"];
}

// A disk error on the victim's record during a robbery at random: the
// attempt is called off before the fee, MARY's account is left as it was,
// and the books do not grow.
TEST_F(CallerBookingTest, ARobberyWhoseVictimCannotBeReadBooksNothing) {
  const int before = books();
  const UserRecord mary = stored(2);
  env.files.fail_reads_of(ACCOUNT_FILE_NAME, 2);  // the first is the caller's own search
  run("rrq");
  env.files.stop_failing();
  EXPECT_EQ(stored(2), mary);
  EXPECT_EQ(stored(1).balance, 100);
  EXPECT_EQ(stored(1).robberies_today, 0);
  EXPECT_LE(books(), before);
  EXPECT_NE(env.files.files["ZELMSYS.LOG"].find("ZLMRUSER.DAT: record 2 could not be read"),
            std::string::npos)
      << env.files.files["ZELMSYS.LOG"];
}

TEST_F(CallerBookingTest, AnAccountFileThatCannotBeWrittenIsRefusedBeforeTheMenu) {
  env.files.fail_writes_to(ACCOUNT_FILE_NAME);
  const auto before = env.files.files;
  run("w30\rq");
  EXPECT_NE(env.console.written.find("\x1b[33;1mUser Data cannot be written...Inform the sysop!"),
            std::string::npos);
  EXPECT_EQ(env.console.written.find("Select Command"), std::string::npos);
  EXPECT_EQ(without_sysop_log(env.files.files), before);
}

TEST_F(CallerBookingTest, AFullAccountFileEndsTheRunBeforeADeposit) {
  config_value(CV_ACCOUNT_COUNT) = INT16_MAX;
  env.files.files["ZELMOR.CFG"] = encode_config();
  env.files.files[ACCOUNT_FILE_NAME] =
      std::string(static_cast<std::size_t>(INT16_MAX) * ACCOUNT_RECORD_SIZE, ' ');
  env.files.files[DROP] = drop_file("NEWCOMER");
  const std::string accounts = env.files.files[ACCOUNT_FILE_NAME];
  run("d10\rq");
  EXPECT_NE(env.console.written.find("Sorry, no new account can be opened...Inform the sysop!"),
            std::string::npos);
  EXPECT_EQ(env.console.written.find("Deposit How Much"), std::string::npos);
  EXPECT_TRUE(env.files.files[ACCOUNT_FILE_NAME] == accounts);
  EXPECT_EQ(line_16(), "0");
}

// A new record the file will not take is no account: the count stays, and
// the caller leaves before he can book anything on it.
TEST_F(CallerBookingTest, ANewRecordThatCannotBeWrittenEndsTheRunBeforeADeposit) {
  env.files.files[DROP] = drop_file("ANN");
  env.files.fail_writes_to(ACCOUNT_FILE_NAME, 2);  // after the entry's check
  run("d10\rq");
  EXPECT_NE(env.console.written.find("Sorry, no new account can be opened...Inform the sysop!"),
            std::string::npos);
  EXPECT_EQ(env.console.written.find("Deposit How Much"), std::string::npos);
  decode_config(env.files.files["ZELMOR.CFG"]);
  EXPECT_EQ(config_value(CV_ACCOUNT_COUNT), 2);
  EXPECT_EQ(line_16(), "0");
}

// A new caller whose raised account count cannot be saved (a full disk)
// leaves before anything is booked; the next new caller, counted from the
// old settings, still goes behind his record instead of over it.
TEST_F(CallerBookingTest, ANewAccountIsNeverHandedToTheNextNewCaller) {
  env.files.files[DROP] = drop_file("ANN");
  env.files.fail_writes_to(CONFIG_FILE_NAME);
  run("d40\rq");
  env.files.stop_failing();
  EXPECT_EQ(env.console.written.find("Deposit How Much"), std::string::npos);
  EXPECT_NE(env.console.written.find("ZELMOR.CFG could not be saved"), std::string::npos);
  EXPECT_EQ(stored(3), decode_user_record(account_record("ANN", 0)));
  EXPECT_EQ(line_16(), "0");
  EXPECT_FALSE(env.files.readable("ZELMORIN.USE"));

  reset_game_state();
  env.files.files[DROP] = drop_file("BOB");
  run("d40\rq");
  EXPECT_EQ(stored(3), decode_user_record(account_record("ANN", 0)));
  EXPECT_EQ(stored(4), decode_user_record(account_record("BOB", 40)));
  decode_config(env.files.files["ZELMOR.CFG"]);
  EXPECT_EQ(config_value(CV_ACCOUNT_COUNT), 4);
}

// The lottery's side of the books: the jackpot in ZELMOR.CFG. A ticket of
// 5 with the pick 1427 against a draw of 0427 wins 50: the caller ends
// with 145 and the jackpot with 455. The rule: the minutes in the accounts,
// the jackpot and the BBS's time never grow.
class LotteryBookingTest : public CallerBookingTest {
 protected:
  void SetUp() override {
    CallerBookingTest::SetUp();
    config_value(CV_CURRENT_JACKPOT) = 500;
    env.files.files["ZELMOR.CFG"] = encode_config();
    original = env.files.files;
  }
  void TearDown() override { script_random_fractions({}); }

  // A winning ticket, then `then` (keys), then quit. The later fractions
  // are for what follows the ticket (a theft's share).
  void run_with_win(const std::string& then, std::vector<double> later = {}) {
    later.insert(later.begin(), (427 + 0.5) / 10000);
    script_random_fractions(later);
    run("b1427\r" + then + "q");
  }
  int jackpot() {
    return config_value_in_file(env.files.files[CONFIG_FILE_NAME], CV_CURRENT_JACKPOT).value_or(-1);
  }
  int lottery_books() { return books() + 60 * jackpot(); }

  // A fresh program (no keys left over from the last) on the files of
  // SetUp, killed after `kill_after` file operations (-1: never), then
  // restarted; its files end up in `env`. Returns its file operations.
  int killed_run(const std::string& then, const std::vector<double>& later, int kill_after) {
    int operations = 0;
    {
      FakeEnv trial;
      trial.files.files = original;
      if (kill_after >= 0) trial.files.crash_after(kill_after);
      std::vector<double> fractions = later;
      fractions.insert(fractions.begin(), (427 + 0.5) / 10000);
      script_random_fractions(fractions);
      trial.console.type("b1427\r" + then + "q", 1);
      run_program("RUN");
      trial.files.restart();
      operations = trial.files.mutations;
      env.files.files = trial.files.files;
    }
    install_env(Env{&env.clock, &env.console, &env.line, &env.files, &env.random, &env.clock,
                    &env.process});
    return operations;
  }

  std::map<std::string, std::string> original;
};

TEST_F(LotteryBookingTest, AWinIsBookedOnBothSides) {
  const int before = lottery_books();
  run_with_win("");
  EXPECT_EQ(stored(1).balance, 145);
  EXPECT_EQ(jackpot(), 455);
  EXPECT_EQ(lottery_books(), before);
}

// A kill after any file operation of a run with a win and then a transfer
// or a robbery: the checkpoint before the receiver, and the one after the
// victim, must not write the win into the account before ZELMOR.CFG has
// given it up.
TEST_F(LotteryBookingTest, AKillAnywhereAfterAWinCreatesNoMinutes) {
  struct Case {
    const char* what;
    const char* keys;
    std::vector<double> later;
    int john, mary, jackpot;  // without a kill
  };
  const Case cases[] = {
      {"a transfer", "x5\rmar\ry", {}, 140, 55, 455},
      // Mary has no defences: a theft of 7, and the fee of 5 feeds the jackpot.
      {"a robbery", "rsmar\ry", {0.5}, 147, 43, 460},
  };
  for (const Case& c : cases) {
    const int before = lottery_books();
    const int operations = killed_run(c.keys, c.later, -1);
    EXPECT_EQ(stored(1).balance, c.john) << c.what;
    EXPECT_EQ(stored(2).balance, c.mary) << c.what;
    EXPECT_EQ(jackpot(), c.jackpot) << c.what;
    for (int n = 0; n <= operations; ++n) {
      killed_run(c.keys, c.later, n);
      EXPECT_LE(lottery_books(), before) << c.what << ", killed after operation " << n;
    }
  }
}

// ZELMOR.CFG cannot be replaced (a full disk refuses the temporary): the
// account is booked without the ticket and the win, and the sysop is told.
TEST_F(LotteryBookingTest, AJackpotThatCannotBeSavedKeepsTheWinOutOfTheAccount) {
  const int before = lottery_books();
  env.files.fail_writes_to(CONFIG_FILE_NAME);
  run_with_win("d10\r");
  env.files.stop_failing();
  EXPECT_EQ(stored(1).balance, 110);  // 100 + the deposit of 10
  EXPECT_EQ(jackpot(), 500);
  EXPECT_EQ(line_16(), "-600");
  EXPECT_EQ(lottery_books(), before);
  EXPECT_NE(env.console.written.find("The jackpot could not be saved; the account of JOHN was "
                                     "saved without this run's lottery."),
            std::string::npos);
}

// The caller paid into the jackpot but his account cannot be written: the
// jackpot on disk does not take his ticket either.
TEST_F(LotteryBookingTest, ATicketTheAccountDoesNotShowNeverFeedsTheJackpot) {
  const int before = lottery_books();
  env.files.fail_writes_to(ACCOUNT_FILE_NAME, 2);  // after the entry's check
  script_random_fractions({(1111 + 0.5) / 10000});
  run("b1427\rq");  // no match
  env.files.stop_failing();
  EXPECT_EQ(stored(1).balance, 100);
  EXPECT_EQ(jackpot(), 500);
  EXPECT_EQ(lottery_books(), before);
}

}  // namespace
