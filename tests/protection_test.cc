// Hiring and releasing time cops and buying booby traps: the limits, the
// money, and the fields each booking redraws.
#include "bank/protection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/config_file.h"
#include "data/game_state.h"
#include "tests/fakes/fake_env.h"
#include "tests/harness/test_names.h"
#include "tests/prompt_lines.h"

namespace {

// Colours are spelled as raw ANSI sequences and the expected strings are compared byte for byte,
// so a changed order of colour and cursor codes fails even where the screen would look the same.
const std::string RED = "\x1b[1;31m";
const std::string CYAN = "\x1b[1;36m";
const std::string WHITE = "\x1b[1;37m";

const char* const MAX_COPS = "You Already Have the Maximum Time Cops Allowed!";
const char* const MAX_TRAPS = "You Already Have the Maximum Booby Traps Allowed!";
const char* const NOT_ENOUGH = "You Do Not Have Enough In Your Account!";

// The caller is user slot 1 throughout: a test sets that record, calls one operation, then checks
// both the bytes sent and the record.
class ProtectionTest : public ::testing::Test {
 protected:
  // The defaults go in first, since loading them afterwards would undo the values set here. The
  // tables below have these numbers worked into their expected balances and fields, so changing a
  // cost, fee or cap here means recomputing them.
  void SetUp() override {
    set_default_config();
    config_value(CV_MAX_ACCOUNT_BALANCE) = 3000;
    config_value(CV_MAX_TIME_COPS) = 50;
    config_value(CV_MAX_BOOBY_TRAPS) = 25;
    config_value(CV_TIME_COP_COST) = 5;
    config_value(CV_BOOBY_TRAP_COST) = 15;
    config_value(CV_TIME_COP_DAILY_FEE) = 1;
    config_value(CV_TIME_COP_RESALE_VALUE) = 2;
  }
  // The one message the operation showed, with the field writes after it.
  std::string result() const {
    const std::vector<std::string> lines = prompt_lines(env.console.written);
    // Exactly one blanking of row 24 is expected. With none or several, the text returned, such as
    // "<2 messages>", matches no expected string and puts the count in the failure output. A test
    // that calls several operations therefore cannot use this.
    return lines.size() == 1 ? lines[0] : "<" + std::to_string(lines.size()) + " messages>";
  }
  FakeEnv env;
};

struct PurchaseCase {
  const char* what;
  void (*buy)();
  // A pointer to member lets one test body serve both cops and traps: the row names the counter
  // that its operation changes.
  int16_t UserRecord::*count;
  int count_before;
  int limit;  // per user, for what is bought
  int balance_before;
  std::string shown;  // after the prompt-line blanking
  int count_after;
  int balance_after;
};

class ProtectionPurchase : public ProtectionTest,
                           public ::testing::WithParamInterface<PurchaseCase> {};

// A row does not say which limit it means, so both get the same value, and the expected message
// shows which one was tested. The order shows in the rows at the limit with a balance of 0, which
// expect the maximum message, not the one about money.
TEST_P(ProtectionPurchase, TestsTheLimitBeforeTheMoney) {
  const PurchaseCase& c = GetParam();
  config_value(CV_MAX_TIME_COPS) = static_cast<int16_t>(c.limit);
  config_value(CV_MAX_BOOBY_TRAPS) = static_cast<int16_t>(c.limit);
  UserSlot& caller = user_slot(1);
  caller.*c.count = static_cast<int16_t>(c.count_before);
  caller.balance = static_cast<int16_t>(c.balance_before);
  c.buy();
  EXPECT_EQ(result(), c.shown);
  // Checked after refusals too: a refused purchase must leave count and balance as they were.
  EXPECT_EQ(caller.*c.count, c.count_after);
  EXPECT_EQ(caller.balance, c.balance_after);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type.
void PrintTo(const PurchaseCase& c, std::ostream* os) {
  *os << c.what;
}

// Exactly the cost is enough: 5 - 5 leaves 0, and 3 cops become 4. Values are padded to four
// characters so that a shorter number wipes a longer one. A cop redraws balance, count and daily
// fee (4 cops at 1 is 4); a trap redraws balance and count. Seven cops under a limit of 5 are
// refused, so the test must be "at or above", not "equal".
INSTANTIATE_TEST_SUITE_P(
    Protection, ProtectionPurchase,
    ::testing::Values(
        PurchaseCase{"cop for exactly the cost", hire_time_cop, &UserRecord::time_cops, 3, 50, 5,
                     WHITE + "Done!" + CYAN + "\x1b[5;46f 0   \x1b[6;40f 4   \x1b[8;44f 4   ", 4,
                     0},
        PurchaseCase{"cop short of the cost", hire_time_cop, &UserRecord::time_cops, 3, 50, 4,
                     RED + NOT_ENOUGH, 3, 4},
        PurchaseCase{"cop at the limit, rich", hire_time_cop, &UserRecord::time_cops, 50, 50, 3000,
                     RED + MAX_COPS, 50, 3000},
        PurchaseCase{"cop at the limit, broke", hire_time_cop, &UserRecord::time_cops, 50, 50, 0,
                     RED + MAX_COPS, 50, 0},
        PurchaseCase{"cop above a lowered limit", hire_time_cop, &UserRecord::time_cops, 7, 5, 100,
                     RED + MAX_COPS, 7, 100},
        PurchaseCase{"trap for exactly the cost", buy_booby_trap, &UserRecord::booby_traps, 0, 25,
                     15, WHITE + "Done!" + CYAN + "\x1b[5;46f 0   \x1b[7;42f 1   ", 1, 0},
        PurchaseCase{"trap from a larger balance", buy_booby_trap, &UserRecord::booby_traps, 24, 25,
                     120, WHITE + "Done!" + CYAN + "\x1b[5;46f 105 \x1b[7;42f 25  ", 25, 105},
        PurchaseCase{"trap short of the cost", buy_booby_trap, &UserRecord::booby_traps, 0, 25, 14,
                     RED + NOT_ENOUGH, 0, 14},
        PurchaseCase{"trap at the limit, broke", buy_booby_trap, &UserRecord::booby_traps, 25, 25,
                     0, RED + MAX_TRAPS, 25, 0}),
    harness::PrintedName());

// The hire cost of 5 and the cap of 3000 come from the fixture; the resale value varies by row
// because the credit depends on how it compares with that cost.
struct ReleaseCase {
  const char* what;
  int cops_before;
  int resale;
  int balance_before;
  std::string shown;
  int cops_after;
  int balance_after;
};

class ProtectionRelease : public ProtectionTest,
                          public ::testing::WithParamInterface<ReleaseCase> {};

// The credit is the smaller of resale value and hire cost, cut so that it does not lift the
// balance past the cap. The cop leaves even when nothing is credited.
TEST_P(ProtectionRelease, CreditsTheResaleUnderTheCap) {
  const ReleaseCase& c = GetParam();
  config_value(CV_MAX_TIME_COPS) = 1;  // lowered below the caller's count: release still works
  config_value(CV_TIME_COP_RESALE_VALUE) = static_cast<int16_t>(c.resale);
  UserSlot& caller = user_slot(1);
  caller.time_cops = static_cast<int16_t>(c.cops_before);
  // Written straight into the record, so a row can start above the cap, as after the cap was
  // lowered.
  caller.balance = static_cast<int16_t>(c.balance_before);
  terminate_time_cop();
  EXPECT_EQ(result(), c.shown);
  EXPECT_EQ(caller.time_cops, c.cops_after);
  EXPECT_EQ(caller.balance, c.balance_after);
}

void PrintTo(const ReleaseCase& c, std::ostream* os) {
  *os << c.what;
}

// At 2999 a resale of 2 would give 3001, so the balance stops at 3000. At 3100 it stays 3100: the
// cap limits the credit and must not take away what the caller already has. A resale of 30 against
// a cost of 5 pays 5, so 10 becomes 15.
INSTANTIATE_TEST_SUITE_P(
    Protection, ProtectionRelease,
    ::testing::Values(
        ReleaseCase{"none to release", 0, 2, 100, RED + "You Don't Have Any!", 0, 100},
        ReleaseCase{"resale credited", 3, 2, 10,
                    WHITE + "Done!" + CYAN + "\x1b[5;46f 12  \x1b[6;40f 2   \x1b[8;44f 2   ", 2,
                    12},
        ReleaseCase{"credit cut at the cap", 1, 2, 2999,
                    WHITE + "Done!" + CYAN + "\x1b[5;46f 3000\x1b[6;40f 0   \x1b[8;44f 0   ", 0,
                    3000},
        ReleaseCase{"at the cap adds nothing", 1, 2, 3000,
                    WHITE + "Done!" + CYAN + "\x1b[5;46f 3000\x1b[6;40f 0   \x1b[8;44f 0   ", 0,
                    3000},
        ReleaseCase{"above a lowered cap keeps the balance", 1, 2, 3100,
                    WHITE + "Done!" + CYAN + "\x1b[5;46f 3100\x1b[6;40f 0   \x1b[8;44f 0   ", 0,
                    3100},
        // Resold for more than he costs, ten pairs of hire and release
        // would print 250 minutes.
        ReleaseCase{"resale above the hire cost pays the cost", 3, 30, 10,
                    WHITE + "Done!" + CYAN + "\x1b[5;46f 15  \x1b[6;40f 2   \x1b[8;44f 2   ", 2,
                    15},
        ReleaseCase{"resale of nothing", 2, 0, 50,
                    WHITE + "Done!" + CYAN + "\x1b[5;46f 50  \x1b[6;40f 1   \x1b[8;44f 1   ", 1,
                    50}),
    harness::PrintedName());

// With the fixture's fee of 1 the fee field equals the cop count, so a mix-up of the two would
// pass. Here 2 cops at 3 must show 6. The balance drops by the hire cost alone, 100 - 5 = 95.
TEST_F(ProtectionTest, DailyCopFeeFieldFollowsTheFee) {
  config_value(CV_TIME_COP_DAILY_FEE) = 3;
  user_slot(1).balance = 100;
  user_slot(1).time_cops = 1;
  hire_time_cop();
  EXPECT_EQ(result(), WHITE + "Done!" + CYAN + "\x1b[5;46f 95  \x1b[6;40f 2   \x1b[8;44f 6   ");
}

// Time is read from the fake clock: three results without a key take 2 seconds apiece, 6 in all,
// whether the operation succeeded or was refused.
TEST_F(ProtectionTest, EveryResultStaysTwoSecondsOrUntilAKey) {
  const double before = env.clock.now;
  hire_time_cop();
  terminate_time_cop();
  buy_booby_trap();
  EXPECT_NEAR(env.clock.now - before, 6, 0.01);

  // The key must be queued before the call, which returns only once its wait is over. A key
  // already waiting ends the pause with the clock not moved at all, hence the exact comparison.
  env.console.type("x");
  const double with_key = env.clock.now;
  terminate_time_cop();
  EXPECT_DOUBLE_EQ(env.clock.now, with_key);
}

}  // namespace
