// The robbery as the caller meets it: the refusals in their order, choosing
// a victim by name or at random, the fee, and the jail offer right after an
// arrest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crime/robbery.h"
#include "data/config_file.h"
#include "data/game_state.h"
#include "platform/random.h"
#include "tests/crime_support.h"
#include "tests/fakes/fake_env.h"
#include "tests/prompt_lines.h"

namespace {

// Each test stores accounts in the fake file system, queues the caller's keys, scripts the random
// fractions the robbery will draw, and runs it to its end. The messages are then read back from
// the prompt row, colours included. The caller is checked in memory, in user slot 1, while the
// victim is checked in the stored accounts, because a theft has to reach the file.
const std::string RED = "\x1b[1;31m";
const std::string GREEN = "\x1b[1;32m";
const std::string YELLOW = "\x1b[1;33m";
const std::string CYAN = "\x1b[1;36m";
const std::string WHITE = "\x1b[1;37m";

class RobSomebodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_default_config();  // fee 5, three attempts a day
    config_value(CV_CURRENT_JACKPOT) = 180;
    // JOHN, the caller, comes before JOHNNY: "JOH" finds the caller first.
    store_accounts(env, {account("JOHN", 50), account("MARY", 100), account("JOHNNY", 100)});
    load_slot(env, 1, 1);
    game.run.comm_port = 1;
    game.run.time_budget = 3600;
    game.run.start_time_of_day = static_cast<int32_t>(env.clock.now);
    game.screen.lower_panel = LOTTERY_INFORMATION;
  }
  std::vector<std::string> lines() const { return prompt_lines(env.console.written); }
  // Nothing of the attempt is left anywhere.
  void expect_no_trace() {
    EXPECT_EQ(user_slot(1).balance, 50);
    EXPECT_EQ(user_slot(1).robberies_today, 0);
    EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), 180);
    EXPECT_EQ(config_value(CV_TOTAL_CRIMES_TODAY), 0);
    EXPECT_FALSE(env.files.readable(LOG_FILE_NAME));
    EXPECT_EQ(stored_account(env, 2).balance, 100);
  }

  FakeEnv env;
};

// The first five numbers describe the state and `max_attempts` the daily limit. Several refusals
// can apply to one row at once, and `message` is the one that must win.
struct RefusalCase {
  const char* name;
  int wounded;
  int paroled;
  int balance;
  int robberies_today;
  int account_count;
  int max_attempts;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class Refusals : public RobSomebodyTest, public ::testing::WithParamInterface<RefusalCase> {};

// The list must hold exactly one message, which also proves that no question was asked before the
// refusal. It stays for about 3 seconds as no key is queued.
TEST_P(Refusals, TheFirstThatHoldsIsShownAndNothingChanges) {
  const RefusalCase& c = GetParam();
  UserSlot& john = user_slot(1);
  john.wounded = static_cast<int16_t>(c.wounded);
  john.paroled = static_cast<int16_t>(c.paroled);
  john.balance = static_cast<int16_t>(c.balance);
  john.robberies_today = static_cast<int16_t>(c.robberies_today);
  config_value(CV_ACCOUNT_COUNT) = static_cast<int16_t>(c.account_count);
  config_value(CV_MAX_ROBBERY_ATTEMPTS) = static_cast<int16_t>(c.max_attempts);
  const double started = env.clock.monotonic;
  rob_somebody();
  EXPECT_EQ(lines(), (std::vector<std::string>{RED + c.message}));
  EXPECT_NEAR(env.clock.monotonic - started, 3, 0.05);
  EXPECT_EQ(john.balance, c.balance);
  EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), 180);
}

const char* const WOUNDS = "You Will Have To Wait Until Tomarrow When Your Wounds Have Healed.";
const char* const PROBATION = "You Can't, You Are On Probation Until Tomarrow.";
const char* const POOR = "You Do Not Have Enough In Your Account. Deposit Some Time.";
const char* const NO_MORE = "You Can't Rob Any More Today. You Will Have To Wait Until Tomarrow.";
const char* const NOBODY = "There Is Nobody To Rob Yet...Try Again Later.";

// Each row clears the reason of the one before and leaves the later ones in force, which fixes the
// order: wounds, probation, money, attempts, nobody to rob. A balance of 4 is one short of the fee
// of 5. With a limit of 0, no attempts made already counts as used up. The last row has 2 of 3
// attempts used, so only the single account is left to refuse. The names become part of the test
// names, so they may hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    InOrder, Refusals,
    ::testing::Values(RefusalCase{"WoundedBeforeEverything", 1, 1, 0, 3, 1, 3, WOUNDS},
                      RefusalCase{"ProbationBeforeMoney", 0, 1, 0, 3, 1, 3, PROBATION},
                      RefusalCase{"MoneyBeforeAttempts", 0, 0, 4, 3, 1, 3, POOR},
                      RefusalCase{"AttemptsUsedUp", 0, 0, 50, 3, 1, 3, NO_MORE},
                      RefusalCase{"NoAttemptsAtAll", 0, 0, 50, 0, 1, 0, NO_MORE},
                      RefusalCase{"NobodyElse", 0, 0, 50, 2, 1, 3, NOBODY}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The fee moves first: 50 - 5 = 45 for the caller and 180 + 5 = 185 for the jackpot. Then the 13
// stolen minutes go from MARY, 100 - 13 = 87, to the caller, 45 + 13 = 58.
TEST_F(RobSomebodyTest, ANamedVictimIsConfirmedChargedAndRobbed) {
  env.console.type("xsmar\rqy");   // x and q are ignored at the questions
  script_random_fractions({0.5});  // MARY has no defences: 13 of her 100
  rob_somebody();
  const std::vector<std::string> shown = lines();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0], GREEN + "Rob Specific Or Random User [S/R]? ");
  EXPECT_EQ(shown[1], GREEN + "Rob Who [Full or Partial Name]? " + WHITE + "mar");
  // Both field redraws belong to this entry because nothing blanks the prompt row between the Y
  // and the next message. They show that the fee is taken on the confirmation, before the robbery
  // starts.
  EXPECT_EQ(shown[2], GREEN + "Do You Mean MARY [Y/N]? " + CYAN + "\x1b[5;46f 45  " + YELLOW +
                          "\x1b[14;71f 185 ");
  EXPECT_EQ(shown[3], GREEN + "Robbing MARY. Hit <ESC> To Abort." + CYAN +
                          "\x1b[22;2fYou:" + "\x1b[22;2f" + std::string(75, ' '));
  EXPECT_TRUE(shown[4].starts_with(WHITE + "Success! You Managed To Steal 13 minutes."))
      << shown[4];
  EXPECT_EQ(user_slot(1).balance, 45 + 13);
  EXPECT_EQ(user_slot(1).robberies_today, 1);
  EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), 185);
  EXPECT_EQ(stored_account(env, 2).balance, 87);
}

// JOHNNY would match as well, but the search stops at the first match. As that is the caller
// himself, the crime is dropped without a charge.
TEST_F(RobSomebodyTest, TheCallersOwnFirstMatchIsNoMatch) {
  env.console.type("sjoh\r");
  rob_somebody();
  EXPECT_EQ(lines().back(), GREEN + "No Match Found, Aborting Crime.");
  expect_no_trace();
}

TEST_F(RobSomebodyTest, ANameThatMatchesNobodyIsNoMatch) {
  env.console.type("szed\r");
  rob_somebody();
  EXPECT_EQ(lines().back(), GREEN + "No Match Found, Aborting Crime.");
  expect_no_trace();
}

// The question is the last point where backing out is free. The message is held for at least two
// seconds.
TEST_F(RobSomebodyTest, NoAtDoYouMeanCostsNothing) {
  env.console.type("smary\rn");
  const double started = env.clock.monotonic;
  rob_somebody();
  EXPECT_EQ(lines().back(), GREEN + "Aborting Crime.");
  EXPECT_GE(env.clock.monotonic - started, 2);
  expect_no_trace();
}

// The third fraction, 0.5, sets the amount as in the named robbery. The second message is already
// the robbery itself, since a random victim is neither asked for by name nor confirmed. He is
// loaded into slot 2.
TEST_F(RobSomebodyTest, ARandomVictimOfTwoAccountsIsAlwaysTheOther) {
  store_accounts(env, {account("JOHN", 50), account("MARY", 100)});
  env.console.type("r");
  // The first draw lands on the caller and is drawn again.
  script_random_fractions({draw(0, 2), draw(1, 2), 0.5});
  rob_somebody();
  EXPECT_TRUE(lines()[1].starts_with(GREEN + "Robbing MARY. Hit <ESC> To Abort.")) << lines()[1];
  EXPECT_EQ(user_slot(2).record_number, 2);
  EXPECT_EQ(stored_account(env, 2).balance, 87);
}

// A victim drawn at random whose record cannot be read (a disk error) is
// not robbed: the slot still holds another account, which the settlement
// would store over his. Nothing of the attempt is left, the caller reads the
// Part's "Aborting Crime." and the sysop's log names the record.
TEST_F(RobSomebodyTest, ARandomVictimWhoseRecordCannotBeReadIsNotRobbed) {
  load_slot(env, 2, 3);  // JOHNNY, from an earlier look-up
  const std::string accounts = env.files.files[ACCOUNT_FILE_NAME];
  env.console.type("r");
  script_random_fractions({draw(1, 3), 0.5});
  env.files.fail_reads_of(ACCOUNT_FILE_NAME);
  const double started = env.clock.monotonic;
  rob_somebody();
  EXPECT_EQ(lines().back(), GREEN + "Aborting Crime.");
  EXPECT_GE(env.clock.monotonic - started, 2);
  expect_no_trace();
  EXPECT_EQ(env.files.files[ACCOUNT_FILE_NAME], accounts);
  EXPECT_NE(env.files.files["ZELMSYS.LOG"].find(
                "ZLMRUSER.DAT: record 2 could not be read: Input/output error."),
            std::string::npos)
      << env.files.files["ZELMSYS.LOG"];
}

// The fee of 5 takes the whole balance, and MARY has nothing to steal, so the caller ends at
// exactly 0. The key is a capital R, so the question takes either case.
TEST_F(RobSomebodyTest, ABalanceEqualToTheFeeMayRobAndLeavesZero) {
  store_accounts(env, {account("JOHN", 5), account("MARY", 0)});
  // Without this the slot would still hold the 50 minutes loaded in SetUp, and the edge case would
  // not be tested.
  load_slot(env, 1, 1);
  game.screen.lower_panel = CRIME_INFORMATION;
  env.console.type("R");
  script_random_fractions({draw(1, 2), 0.5});
  rob_somebody();
  EXPECT_EQ(user_slot(1).balance, 0);
  EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), 185);
  // The jackpot is not on the screen, so it is not redrawn.
  EXPECT_EQ(env.console.written.find("\x1b[14;71f"), std::string::npos);
}

TEST_F(RobSomebodyTest, EscDuringTheLastDefenderStillSteals) {
  UserRecord mary = account("MARY", 100);
  mary.booby_traps = 1;
  store_accounts(env, {account("JOHN", 50), mary});
  env.console.type("smar\ry");
  env.line.arrive("\x1b", 2.5);  // during the trap's flash
  script_random_fractions({draw(0, 1), draw(99, 100), draw(99, 100), 0.5});
  rob_somebody();
  EXPECT_TRUE(lines().back().starts_with(WHITE + "Success! You Managed To Steal 13 minutes."))
      << lines().back();
  EXPECT_FALSE(env.line.input_waiting());  // the fight took the ESC
}

// This one runs rob_command instead of rob_somebody, because the jail offer follows the robbery
// there. Refusing to pay leaves the caller in jail, enters record 1 as the prisoner of cell 1 and
// asks the door to end the session.
TEST_F(RobSomebodyTest, AnArrestFacesTheJailOfferAtOnce) {
  UserRecord mary = account("MARY", 100);
  mary.booby_traps = 1;
  store_accounts(env, {account("JOHN", 50), mary});
  // A trap that always goes off and an arrest that always succeeds.
  config_value(CV_BOOBY_TRAP_TRIGGER_CHANCE) = 100;
  // At 100 percent both chances hold for any draw, so no fractions need to be scripted.
  config_value(CV_ARREST_SUCCESS_RATE) = 100;
  env.console.type("smar\ry");
  env.line.arrive("n", 60);
  rob_command();
  EXPECT_EQ(user_slot(1).in_jail, 1);
  EXPECT_EQ(game.jail_cells(1).prisoner, 1);
  EXPECT_TRUE(game.run.quit_requested);
  const std::vector<std::string> shown = lines();
  // The messages are counted from the end, so the test does not depend on how many the fight shows
  // before the arrest. The size check keeps the subtraction below from wrapping round.
  ASSERT_GE(shown.size(), 3u);
  EXPECT_TRUE(shown[shown.size() - 3].starts_with(RED + "You Are Under Arrest!"))
      << shown[shown.size() - 3];
  EXPECT_TRUE(
      shown[shown.size() - 2].starts_with(WHITE + "Do you want to pay up now and get out? [Y/N]"))
      << shown[shown.size() - 2];
  EXPECT_EQ(shown.back(), RED + "Then, ROT!");
}

}  // namespace
