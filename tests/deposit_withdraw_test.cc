// Deposit and withdrawal on the prompt line: the maximum each offers, what
// typed text is taken as an amount, and what a booking changes and redraws.
#include "bank/deposit_withdraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/config_file.h"
#include "data/game_state.h"
#include "terminal/input.h"
#include "tests/fakes/fake_env.h"
#include "tests/harness/test_names.h"
#include "tests/prompt_lines.h"

namespace {

// Each colour sequence is 7 bytes long, so a colour plus the 5 letters of "Done!" make the 12
// bytes that the substr(0, 12) checks below compare.
const std::string RED = "\x1b[1;31m";
const std::string CYAN = "\x1b[1;36m";
const std::string WHITE = "\x1b[1;37m";

class BankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The defaults go in first, so that the two settings below stand over them. With balance 100,
    // a deposit has 2900 of room and a withdrawal has 100 to draw on, so the 30 minutes of time
    // and the allowance of 30 are what limit them. Both operations therefore start out offering
    // 30.
    set_default_config();
    config_value(CV_MAX_ACCOUNT_BALANCE) = 3000;
    config_value(2) = 30;  // Max Daily Withdrawal of tier 1
    game.run.security_tier = 1;
    user_slot(1).balance = 100;
    give_caller(30 * 60);
  }
  // The caller has this many seconds left from now on.
  void give_caller(int seconds) {
    // The budget is in seconds, while balances, allowances and typed amounts are in minutes. A
    // test may call this again to replace the 30 minutes that SetUp gave.
    start_time_accounting();
    game.run.time_budget = seconds;
  }
  // Parses everything written so far on each call, so it has to be called after the operation.
  // Entry 0 is the question with the echoed keys, entry 1 the result.
  std::vector<std::string> lines() const { return prompt_lines(env.console.written); }

  FakeEnv env;
};

using DepositTest = BankTest;
using WithdrawTest = BankTest;

// Minutes move from the call to the account: 100 + 10 = 110 in the bank, and 1800 - 600 = 1200
// seconds left. The budget compares exactly although the clock runs on during the operation,
// because only the booking changes it.
TEST_F(DepositTest, BooksTheAmountAndRedrawsTheBalance) {
  env.console.type("10\r");
  deposit_time();
  EXPECT_EQ(user_slot(1).balance, 110);
  EXPECT_EQ(game.run.time_budget, 20 * 60);
  EXPECT_EQ(user_slot(1).withdrawn_today, 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         CYAN + "Deposit How Much [30 minutes max]? " + WHITE + "10",
                         WHITE + "Done!" + CYAN + "\x1b[5;46f 110 ",
                     }));
}

// No key follows the Enter, so the wait has to end by itself, and the fake clock shows how long it
// took.
TEST_F(DepositTest, ResultStaysTwoSecondsWithoutAKey) {
  env.console.type("10\r");
  const double before = env.clock.now;
  deposit_time();
  EXPECT_NEAR(env.clock.now - before, 2, 0.01);
}

// The offer is the smaller of the whole minutes left and the room between the balance and the cap
// of 3000.
struct DepositMaximumCase {
  int seconds_left;
  int balance;
  const char* offered;  // the maximum as the prompt shows it
  bool zero_taken;      // whether typing 0 is accepted
};

// GoogleTest finds PrintTo through the argument's type, so it must stay in the same namespace as
// the struct.
void PrintTo(const DepositMaximumCase& c, std::ostream* os) {
  *os << c.seconds_left << " s left, balance " << c.balance;
}

// BankTest already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class DepositMaximum : public BankTest, public ::testing::WithParamInterface<DepositMaximumCase> {};

TEST_P(DepositMaximum, IsTheTimeLeftUnderTheCap) {
  const DepositMaximumCase& c = GetParam();
  give_caller(c.seconds_left);
  user_slot(1).balance = static_cast<int16_t>(c.balance);
  env.console.type("0\r");
  deposit_time();
  // Fatal on a wrong count, because both entries are indexed below.
  ASSERT_EQ(lines().size(), 2u);
  EXPECT_EQ(lines()[0], CYAN + "Deposit How Much [" + c.offered + " minutes max]? " + WHITE + "0");
  // Zero passes only while the maximum is not negative: with -5 on offer, 0 is already too much.
  EXPECT_EQ(lines()[1].substr(0, 12), c.zero_taken ? WHITE + "Done!" : RED + "You C");
  EXPECT_EQ(user_slot(1).balance, c.balance);
  // A booking never leaves time_budget negative, not even one of 0 minutes.
  EXPECT_EQ(game.run.time_budget, c.zero_taken ? std::max(0, c.seconds_left) : c.seconds_left);
}

// 1859 s gives 30 minutes with 59 s dropped, and both 59 s and -30 s give 0. Under the cap, 3000 -
// 2990 = 10 is less than the 40 minutes left, and 3000 - 3005 = -5 is offered as it is, not raised
// to 0.
INSTANTIATE_TEST_SUITE_P(
    Deposit, DepositMaximum,
    ::testing::Values(DepositMaximumCase{30 * 60 + 59, 100, "30", true},  // remainder dropped
                      DepositMaximumCase{59, 100, "0", true},             // under a minute left
                      DepositMaximumCase{-30, 100, "0", true},            // already overdrawn
                      DepositMaximumCase{40 * 60, 2990, "10", true},      // room under the cap
                      DepositMaximumCase{40 * 60, 3000, "0", true},       // at the cap
                      DepositMaximumCase{40 * 60, 3005, "-5", false}),
    harness::PrintedName());  // cap lowered

// Only whole minutes are booked: 1859 - 30 * 60 = 59 seconds stay with the caller.
TEST_F(DepositTest, ExactlyTheMaximumLeavesUnderAMinute) {
  give_caller(30 * 60 + 59);
  env.console.type("30\r");
  deposit_time();
  EXPECT_EQ(user_slot(1).balance, 130);
  EXPECT_EQ(game.run.time_budget, 59);
}

// The reverse of a deposit: the balance falls to 80 and the budget grows to 1800 + 1200 = 3000
// seconds. Both numbers are redrawn five characters wide, so the blanks after 80 wipe the last
// digit of the old 100.
TEST_F(WithdrawTest, BooksTheAmountAndRedrawsBalanceAndWithdrawnToday) {
  env.console.type("20\r");
  withdraw_time();
  EXPECT_EQ(user_slot(1).balance, 80);
  EXPECT_EQ(user_slot(1).withdrawn_today, 20);
  EXPECT_EQ(game.run.time_budget, 50 * 60);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         CYAN + "Withdraw How Much [30 minutes max]? " + WHITE + "20",
                         WHITE + "Done!" + CYAN + "\x1b[5;46f 80  \x1b[5;69f 20  ",
                     }));
}

// The offer is the smaller of allowance - withdrawn_today and the balance: 30 - 25 = 5 beats 100,
// while a balance of 12 beats 30. The time left plays no part, as 360 is offered to a caller with
// 30 minutes.
struct WithdrawMaximumCase {
  int allowance;
  int withdrawn_today;
  int balance;
  const char* offered;
};

void PrintTo(const WithdrawMaximumCase& c, std::ostream* os) {
  *os << "allowance " << c.allowance << ", withdrawn " << c.withdrawn_today << ", balance "
      << c.balance;
}

class WithdrawMaximum : public BankTest,
                        public ::testing::WithParamInterface<WithdrawMaximumCase> {};

TEST_P(WithdrawMaximum, IsTheAllowanceLeftUnderTheBalance) {
  const WithdrawMaximumCase& c = GetParam();
  config_value(2) = static_cast<int16_t>(c.allowance);
  user_slot(1).withdrawn_today = static_cast<int16_t>(c.withdrawn_today);
  user_slot(1).balance = static_cast<int16_t>(c.balance);
  env.console.type("0\r");
  withdraw_time();
  ASSERT_FALSE(lines().empty());
  EXPECT_EQ(lines()[0], CYAN + "Withdraw How Much [" + c.offered + " minutes max]? " + WHITE + "0");
}

INSTANTIATE_TEST_SUITE_P(Withdraw, WithdrawMaximum,
                         ::testing::Values(WithdrawMaximumCase{30, 25, 100, "5"},
                                           WithdrawMaximumCase{30, 0, 12, "12"},
                                           WithdrawMaximumCase{30, 0, 0, "0"},
                                           WithdrawMaximumCase{30, 35, 100, "-5"},
                                           WithdrawMaximumCase{360, 0, 3000, "360"}),
                         harness::PrintedName());

TEST_F(WithdrawTest, UsesTheAllowanceOfTheCallersTier) {
  // security_tier holds the settings number of the tier's first value, and the allowance is the
  // next one: 1 goes with setting 2, 3 with setting 4. Taking 45 shows that the 60 was used, since
  // tier 1 would stop at 30.
  game.run.security_tier = 3;
  config_value(4) = 60;
  env.console.type("45\r");
  withdraw_time();
  EXPECT_EQ(user_slot(1).balance, 55);
  EXPECT_EQ(user_slot(1).withdrawn_today, 45);
}

// The maximum is 0 here, and an amount equal to the maximum is still accepted.
TEST_F(WithdrawTest, ZeroFromAnEmptyAccountIsDoneAndChangesNothing) {
  user_slot(1).balance = 0;
  env.console.type("0\r");
  withdraw_time();
  EXPECT_EQ(lines().back().substr(0, 12), WHITE + "Done!");
  EXPECT_EQ(user_slot(1).balance, 0);
  EXPECT_EQ(user_slot(1).withdrawn_today, 0);
  EXPECT_EQ(game.run.time_budget, 30 * 60);
}

// What typed text each operation takes, with a maximum of 30 on offer.
struct Operation {
  // Also the verb in the prompt, and what TypedAmount goes by to choose the direction of the
  // booking.
  const char* name;
  void (*run)();
  const char* refusal;
};

const Operation OPERATIONS[] = {
    {"Deposit", deposit_time, "You Can't Deposit That Amount!"},
    {"Withdraw", withdraw_time, "You Can't Withdraw That Amount!"},
};

// -1 can mark a refusal because no negative amount is ever accepted in these cases.
struct TypedCase {
  const char* keys;    // typed one key at a time
  const char* echoed;  // what the field shows
  int amount;          // -1: refused
};

const TypedCase TYPED_CASES[] = {
    {"7\r", "7", 7},          {"30\r", "30", 30},
    {"0\r", "0", 0},          {"07\r", "07", -1},  // a leading zero
    {"00\r", "00", -1},       {" 7\r", " 7", -1},  // a blank
    {"7 \r", "7 ", -1},       {"+7\r", "+7", -1},  // a plus sign
    {"7.\r", "7.", -1},                            // a decimal point
    {"7a\r", "7a", -1},                            // a letter
    {"-5\r", "-5", -1},                            // negative
    {"-0\r", "-0", -1},       {"31\r", "31", -1},  // above the maximum
    {"123\r", "12", 12},                           // the field is two characters wide
    {"\r4\r", "4", 4},                             // Enter on an empty field does nothing
    {"9\b5\r", "9\b \b5", 5},                      // Backspace erases the 9
};

void PrintTo(const Operation& operation, std::ostream* os) {
  *os << operation.name;
}
// The keys hold control characters such as Enter and Backspace, so they are printed through
// bytes_name.
void PrintTo(const TypedCase& c, std::ostream* os) {
  *os << harness::bytes_name(c.keys);
}

// Pairs each operation with each typed text, so both must read amounts by the same rules. Every
// pair gets a new fixture, and bookings do not add up.
class TypedAmount : public BankTest,
                    public ::testing::WithParamInterface<std::tuple<Operation, TypedCase>> {};

TEST_P(TypedAmount, IsTakenOnlyInPlainDecimal) {
  const auto& [operation, c] = GetParam();
  env.console.type(c.keys);
  operation.run();
  const std::string verb = operation.name;
  ASSERT_EQ(lines().size(), 2u);
  EXPECT_EQ(lines()[0], CYAN + verb + " How Much [30 minutes max]? " + WHITE + c.echoed);
  // Typing 7 gives balance 107 and 1380 seconds after a deposit, but balance 93, 7 withdrawn and
  // 2220 seconds after a withdrawal.
  const int sign = verb == "Deposit" ? 1 : -1;
  // A refusal must leave the balance, the day's withdrawals and the budget all as they were.
  if (c.amount < 0) {
    EXPECT_EQ(lines()[1], RED + operation.refusal);
    EXPECT_EQ(user_slot(1).balance, 100);
    EXPECT_EQ(user_slot(1).withdrawn_today, 0);
    EXPECT_EQ(game.run.time_budget, 30 * 60);
  } else {
    EXPECT_EQ(lines()[1].substr(0, 12), WHITE + "Done!");
    EXPECT_EQ(user_slot(1).balance, 100 + sign * c.amount);
    EXPECT_EQ(user_slot(1).withdrawn_today, sign < 0 ? c.amount : 0);
    EXPECT_EQ(game.run.time_budget, 30 * 60 - sign * c.amount * 60);
  }
}

INSTANTIATE_TEST_SUITE_P(DepositWithdraw, TypedAmount,
                         ::testing::Combine(::testing::ValuesIn(OPERATIONS),
                                            ::testing::ValuesIn(TYPED_CASES)),
                         harness::PrintedName());

// The field is as wide as the maximum has digits, not counting its minus sign. The 5 is therefore
// dropped, Enter submits a lone "-", and that is refused.
TEST_F(DepositTest, OneDigitFieldCannotHoldANegativeAmount) {
  user_slot(1).balance = 3005;  // maximum -5: one digit wide
  env.console.type("-5\r");
  deposit_time();
  EXPECT_EQ(lines()[0], CYAN + "Deposit How Much [-5 minutes max]? " + WHITE + "-");
  EXPECT_EQ(lines()[1], RED + "You Can't Deposit That Amount!");
  EXPECT_EQ(user_slot(1).balance, 3005);
}

// With a port set, the keys come in over the line, one at a time, and the output must reach line
// and console alike.
TEST_F(DepositTest, CallerOnTheLineSeesTheSameBytes) {
  game.run.comm_port = 1;
  env.line.arrive("1", 0.1);
  env.line.arrive("2", 0.2);
  env.line.arrive("\r", 0.3);
  deposit_time();
  EXPECT_EQ(user_slot(1).balance, 112);
  EXPECT_EQ(env.line.sent, env.console.written);
  EXPECT_EQ(prompt_lines(env.line.sent)[1], WHITE + "Done!" + CYAN + "\x1b[5;46f 112 ");
}

}  // namespace
