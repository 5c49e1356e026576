// The jail offer: who sees it, paying out of this call's time, saying no,
// too little time, and the cells the payer leaves behind.
#include "crime/jail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/config_file.h"
#include "data/game_state.h"
#include "tests/fakes/fake_env.h"
#include "tests/prompt_lines.h"

namespace {

// The expected text repeats the jail's output byte for byte, colour codes included, so a change of
// colour fails a case as surely as a change of wording.
const std::string RED = "\x1b[1;31m";
const std::string WHITE = "\x1b[1;37m";
const std::string CYAN = "\x1b[1;36m";
const std::string JAIL_LINES = RED +
                               "\x1b[22;2fYou are in jail. It will cost you 15 min to get out." +
                               "\x1b[23;2fOr, you can hope for an early release.";
// Both jail lines are wiped by overwriting: 70 blanks from column 2 of rows 22 and 23, more than
// either text is long.
const std::string CLEARED =
    "\x1b[22;2f" + std::string(70, ' ') + "\x1b[23;2f" + std::string(70, ' ');

// Each case starts with the caller in slot 1, on comm port 1, jailed, under record number 7. That
// record number, not the slot, is what the cells hold as their prisoner.
class JailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_default_config();  // a fee of 15 minutes
    game.run.comm_port = 1;
    // The budget counts seconds while the fee is in minutes, so paying 15 minutes takes 900 from
    // it.
    game.run.time_budget = 3600;
    game.run.start_time_of_day = static_cast<int32_t>(env.clock.now);
    user_slot(1).record_number = 7;
    user_slot(1).in_jail = 1;
  }
  bool check() {
    // Starts true, so a false result proves that jail_check cleared it and the caller may stay.
    bool leave = true;
    jail_check(leave);
    return leave;
  }
  std::vector<std::string> lines() const { return prompt_lines(env.console.written); }

  FakeEnv env;
};

TEST_F(JailTest, ACallerNotInJailSeesNothing) {
  user_slot(1).in_jail = 0;
  EXPECT_FALSE(check());
  EXPECT_EQ(env.console.written, "");
}

// The "x" is passed over and the "y" pays. 3600 - 900 leaves 2700 seconds, and the balance stays
// at 0 because the fee comes from the call's time alone.
TEST_F(JailTest, PayingTakesTheFeeFromThisCallsTimeAndParoles) {
  game.jail_cells(1) = {7, 2, 0};
  env.line.arrive("x", 1);  // ignored
  env.line.arrive("y", 2);
  EXPECT_FALSE(check());
  EXPECT_EQ(game.run.time_budget, 3600 - 900);
  EXPECT_EQ(user_slot(1).balance, 0);
  EXPECT_EQ(user_slot(1).in_jail, 0);
  EXPECT_EQ(user_slot(1).paroled, 1);
  EXPECT_EQ(game.jail_cells(1).prisoner, 0);
  const std::string& sent = env.console.written;
  ASSERT_EQ(sent.substr(0, JAIL_LINES.size()), JAIL_LINES);
  // No new prompt line starts between the question and what follows the answer, so the wiped jail
  // lines and the PAROLED field belong to the first entry.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         WHITE + "Do you want to pay up now and get out? [Y/N]" + CLEARED + CYAN +
                             "\x1b[6;68f PAROLED",
                         "You are released, however, you are on probation until tomarrow.",
                     }));
}

// A refusal costs nothing and changes no flag; leave stays true, which sends the caller back.
TEST_F(JailTest, SayingNoClearsTheLinesAndSendsTheCallerBack) {
  env.line.arrive("n", 1);
  EXPECT_TRUE(check());
  EXPECT_EQ(user_slot(1).in_jail, 1);
  EXPECT_EQ(game.run.time_budget, 3600);
  EXPECT_EQ(lines().back(), RED + "Then, ROT!");
  // The wiping comes directly before the move to row 24, so the jail lines are gone before the
  // answer is printed.
  EXPECT_NE(env.console.written.find(CLEARED + "\x1b[24;2f"), std::string::npos);
}

// 899 is one second short of the 900 needed. The question is never put, and the jail lines stay on
// the screen.
TEST_F(JailTest, TooLittleTimeLeavesTheJailLinesAndChargesNothing) {
  game.run.time_budget = 899;
  EXPECT_TRUE(check());
  EXPECT_EQ(game.run.time_budget, 899);
  EXPECT_EQ(env.console.written.find(CLEARED), std::string::npos);
  EXPECT_EQ(
      lines(),
      (std::vector<std::string>{"Since you don't have enough time, you'll just have to wait."}));
  EXPECT_EQ(env.console.written.substr(0, JAIL_LINES.size()), JAIL_LINES);
}

// The time test lets equality through: 900 pays the fee and leaves a budget of 0. The answer is a
// capital letter from the console here, not the line, and counts the same.
TEST_F(JailTest, ExactlyTheFeeLeftMayPay) {
  game.run.time_budget = 900;
  env.console.type("Y");
  EXPECT_FALSE(check());
  EXPECT_EQ(game.run.time_budget, 0);
  EXPECT_EQ(user_slot(1).paroled, 1);
}

// Index 0 of both lists is cell 1, and a 0 stands for an empty cell.
struct PayerCase {
  const char* name;
  std::vector<int> before;  // prisoners of cells 1-3
  std::vector<int> after;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const PayerCase& c, std::ostream* os) {
  *os << c.name;
}

// WithParamInterface is used because JailTest already brings in testing::Test; TestWithParam would
// add a second copy of that base.
class PayerLeavesHisCell : public JailTest, public ::testing::WithParamInterface<PayerCase> {};

TEST_P(PayerLeavesHisCell, TheOthersMoveUp) {
  const PayerCase& c = GetParam();
  // Each field gets its own offset, so prisoner 3 has victim 103 and cop_kills 203. A cell moved
  // only in part, or mixed with another, shows up in the checks.
  for (std::size_t i = 0; i < 3; ++i)
    game.jail_cells(i + 1) = {static_cast<int16_t>(c.before[i]),
                              static_cast<int16_t>(c.before[i] + 100),
                              static_cast<int16_t>(c.before[i] + 200)};
  env.console.type("y");
  EXPECT_FALSE(check());
  for (std::size_t i = 0; i < 3; ++i) {
    const JailCell& cell = game.jail_cells(i + 1);
    EXPECT_EQ(cell.prisoner, c.after[i]) << "cell " << i + 1;
    // A cell moves with all three of its fields; the emptied one is all 0.
    EXPECT_EQ(cell.victim, c.after[i] ? c.after[i] + 100 : 0) << "cell " << i + 1;
    EXPECT_EQ(cell.cop_kills, c.after[i] ? c.after[i] + 200 : 0) << "cell " << i + 1;
  }
}

// The payer is record 7. With 7 in cells 1 and 2 only the first is removed, so {7, 7, 4} becomes
// {7, 4, 0}. With 7 in no cell the release still goes through and the cells stay as they are.
INSTANTIATE_TEST_SUITE_P(Cells, PayerLeavesHisCell,
                         ::testing::Values(PayerCase{"InCell1", {7, 3, 4}, {3, 4, 0}},
                                           PayerCase{"InCell2", {3, 7, 4}, {3, 4, 0}},
                                           PayerCase{"InCell3", {3, 4, 7}, {3, 4, 0}},
                                           PayerCase{"OnlyTheFirstOfTwo", {7, 7, 4}, {7, 4, 0}},
                                           PayerCase{"InNoCell", {3, 4, 5}, {3, 4, 5}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace

namespace {

// A BBS that takes no time back would let the fee cost nothing: the caller
// is told so instead of asked, and stays in jail.
TEST_F(JailTest, ABbsThatTakesNoTimeBackIsNotOfferedTheFee) {
  game.run.time_return = TimeReturn::none;
  // The "y" is there to be taken if the offer were made after all; the budget would then fall to
  // 2700.
  env.line.arrive("y", 1);
  EXPECT_TRUE(check());
  EXPECT_EQ(game.run.time_budget, 3600);
  EXPECT_EQ(user_slot(1).in_jail, 1);
  EXPECT_EQ(env.console.written.substr(0, JAIL_LINES.size()), JAIL_LINES);
  EXPECT_EQ(lines(),
            (std::vector<std::string>{
                RED + "This BBS does not take time back: your call time stays as it is."}));
}

}  // namespace
