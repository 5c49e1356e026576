// The Sandman: his roll table for a caller free to rob and for one who is
// not, the tips, the empty rolls, the figures he redraws, his four seconds
// that keys cannot cut short, and the main loop's timed chance.
#include "crime/sandman.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/config_file.h"
#include "data/game_state.h"
#include "platform/random.h"
#include "tests/crime_support.h"
#include "tests/fakes/fake_env.h"
#include "tests/prompt_lines.h"

namespace {

const std::string MAGENTA = "\x1b[1;35m";
const std::string CYAN = "\x1b[1;36m";

class SandmanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_default_config();  // three attempts a day, every 15 s at 42%
    game.run.comm_port = 1;
    // The budget counts in seconds, so a stolen minute leaves 3540 and an extra one makes 3660.
    game.run.time_budget = 3600;
  }
  // The last prompt line written, or an empty string when nothing was, which the timed checks
  // below read as his having stayed away.
  std::string message() const {
    const std::vector<std::string> all = prompt_lines(env.console.written);
    return all.empty() ? "" : all.back();
  }

  FakeEnv env;
};

// Picks the half of the roll table under test: a roll of 1, for instance, is a Kevlar Vest for a
// free caller and a Pain Killer for a hampered one.
enum class Caller { free, hampered };

struct RollCase {
  const char* name;
  Caller caller;
  // The first draw is the roll out of 11. A tip takes two more: its kind out of 3, then the digit
  // out of 9.
  std::vector<double> draws;
  std::string gift;
  // In seconds, added to the budget of 3600.
  int time_change;
};

void PrintTo(const RollCase& c, std::ostream* os) {
  *os << c.name;
}

class RollTable : public SandmanTest, public ::testing::WithParamInterface<RollCase> {};

TEST_P(RollTable, GivesTheGiftOfTheRoll) {
  const RollCase& c = GetParam();
  UserSlot& caller = user_slot(1);
  if (c.caller == Caller::hampered) {
    // Not free to rob, with every penalty there is to relieve.
    caller.wounded = 1;
    caller.paroled = 1;
    caller.robberies_today = 3;
  }
  // Copied after the penalties are set, so that they belong to the state expected to survive, save
  // for the one the gift lifts.
  const UserRecord before = caller;
  script_random_fractions(c.draws);
  sandman_visit();
  EXPECT_EQ(message(), MAGENTA + "Sandman appears " + c.gift);
  EXPECT_EQ(game.run.time_budget, 3600 + c.time_change);

  // Exactly the one thing the gift names has changed.
  UserRecord expected = before;
  // 0 means that no gear is expected: after a tip, a relief or a stolen minute every flag in the
  // loop below must still be 0.
  int gear = 0;
  if (c.gift == "and gives you a Pain Killer.") expected.wounded = 0;
  // One of the three used attempts is given back, not all of them.
  if (c.gift == "and gives you an Extra Crime.") expected.robberies_today = 2;
  if (c.gift == "and bribes your parole officer.") expected.paroled = 0;
  if (c.gift == "and gives you a Kevlar Vest.") gear = ITEM_KEVLAR_VEST;
  if (c.gift == "and gives you Iron Gauntlets.") gear = ITEM_IRON_GAUNTLETS;
  if (c.gift == "and gives you a Mine Sweeper.") gear = ITEM_MINE_SWEEPER;
  if (c.gift == "and gives you a License To Kill.") gear = ITEM_LICENSE_TO_KILL;
  if (c.gift == "and gives you Camouflage Clothing.") gear = ITEM_CAMOUFLAGE_CLOTHING;
  EXPECT_EQ(static_cast<const UserRecord&>(caller), expected);
  // The loop starts after the lotto tip because that flag holds a number, such as 10427, and not
  // just 0 or 1.
  for (int item = ITEM_KEVLAR_VEST; item <= ITEM_CAMOUFLAGE_CLOTHING; ++item)
    EXPECT_EQ(item_flag(item), item == gear ? 1 : 0) << "item " << item;
}

// The digit is the draw plus one: draw(4, 9) is index 4 of 0 to 8 and is told as 5.
const std::string FIRST_DIGIT = "and says, 'The first number of the next lotto match is 5'.";
const std::string MINUTE_TAKEN = "and steals a minute from you.";
const std::string PAIN_KILLER = "and gives you a Pain Killer.";
const std::string BRIBE = "and bribes your parole officer.";

// Rolls run from 0 to 10, and both ends give a tip. The tip cases draw kind 1 as well as kind 2
// because both tell the first digit; kind 0, the four-digit tip, has its own test below.
INSTANTIATE_TEST_SUITE_P(
    Rolls, RollTable,
    ::testing::Values(
        RollCase{"Free0Tip", Caller::free, {draw(0, 11), draw(1, 3), draw(4, 9)}, FIRST_DIGIT, 0},
        RollCase{"Free1Vest", Caller::free, {draw(1, 11)}, "and gives you a Kevlar Vest.", 0},
        RollCase{"Free2Vest", Caller::free, {draw(2, 11)}, "and gives you a Kevlar Vest.", 0},
        RollCase{"Free3Gauntlets", Caller::free, {draw(3, 11)}, "and gives you Iron Gauntlets.", 0},
        RollCase{"Free4Sweeper", Caller::free, {draw(4, 11)}, "and gives you a Mine Sweeper.", 0},
        RollCase{
            "Free5License", Caller::free, {draw(5, 11)}, "and gives you a License To Kill.", 0},
        RollCase{"Free6Camouflage",
                 Caller::free,
                 {draw(6, 11)},
                 "and gives you Camouflage Clothing.",
                 0},
        RollCase{"Free7Minute", Caller::free, {draw(7, 11)}, MINUTE_TAKEN, -60},
        RollCase{"Free8Minute", Caller::free, {draw(8, 11)}, MINUTE_TAKEN, -60},
        RollCase{"Free9Minute", Caller::free, {draw(9, 11)}, MINUTE_TAKEN, -60},
        RollCase{"Free10Tip", Caller::free, {draw(10, 11), draw(2, 3), draw(4, 9)}, FIRST_DIGIT, 0},
        RollCase{"Hampered0Tip",
                 Caller::hampered,
                 {draw(0, 11), draw(1, 3), draw(4, 9)},
                 FIRST_DIGIT,
                 0},
        RollCase{"Hampered1PainKiller", Caller::hampered, {draw(1, 11)}, PAIN_KILLER, 0},
        RollCase{"Hampered2PainKiller", Caller::hampered, {draw(2, 11)}, PAIN_KILLER, 0},
        RollCase{"Hampered3PainKiller", Caller::hampered, {draw(3, 11)}, PAIN_KILLER, 0},
        RollCase{"Hampered4ExtraCrime",
                 Caller::hampered,
                 {draw(4, 11)},
                 "and gives you an Extra Crime.",
                 0},
        RollCase{"Hampered5Bribe", Caller::hampered, {draw(5, 11)}, BRIBE, 0},
        RollCase{"Hampered6Bribe", Caller::hampered, {draw(6, 11)}, BRIBE, 0},
        RollCase{"Hampered7Minute", Caller::hampered, {draw(7, 11)}, MINUTE_TAKEN, -60},
        RollCase{"Hampered10Tip",
                 Caller::hampered,
                 {draw(10, 11), draw(1, 3), draw(4, 9)},
                 FIRST_DIGIT,
                 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SandmanTest, TheFourDigitTipKeepsItsLeadingZero) {
  script_random_fractions({draw(0, 11), draw(0, 3), draw(427, 10000)});
  sandman_visit();
  // The flag is 10000 plus the number, here 10000 + 427. This keeps a four-digit tip apart from
  // the first-digit tips 1 to 9, even when it begins with zeros.
  EXPECT_EQ(item_flag(ITEM_LOTTO_TIP), 10427);
  const std::string text =
      MAGENTA + "Sandman appears and says, 'The next lotto match contains the numbers 0427'.";
  EXPECT_EQ(message(), text);
  // The longest message fits on the prompt line from column 2.
  EXPECT_LE(text.size() - MAGENTA.size(), 79u);
}

TEST_F(SandmanTest, TheFirstDigitTipIsNeverZero) {
  // 0.0 is the lowest fraction there can be, so the 1 expected below is the bottom of the digit's
  // range.
  script_random_fractions({draw(0, 11), draw(1, 3), 0.0});
  sandman_visit();
  EXPECT_EQ(item_flag(ITEM_LOTTO_TIP), 1);
}

TEST_F(SandmanTest, AFullyEquippedCallerGainsAMinuteAfterFourEmptyRolls) {
  // With every item held, the rolls 0, 3, 5 and 10 find nothing to give. The caller has no penalty
  // either, so he stays in the free half of the table.
  for (int item = ITEM_LOTTO_TIP; item <= ITEM_CAMOUFLAGE_CLOTHING; ++item) item_flag(item) = 1;
  script_random_fractions({draw(0, 11), draw(3, 11), draw(5, 11), draw(10, 11), draw(7, 11)});
  sandman_visit();
  EXPECT_EQ(message(), MAGENTA + "Sandman appears and gives you an extra minute.");
  EXPECT_EQ(game.run.time_budget, 3660);
  EXPECT_EQ(item_flag(ITEM_LOTTO_TIP), 1);
  // The next fraction is still the fifth one scripted. This also shows that a tip roll draws
  // neither kind nor digit when a tip is already held, since that would have used up further
  // fractions.
  EXPECT_EQ(random_fraction(), draw(7, 11));  // the fifth draw was never made
}

// Roll 5 would be the License To Kill, which he holds, so roll 6 decides.
TEST_F(SandmanTest, AnEmptyRollGoesOnToTheNext) {
  item_flag(ITEM_LICENSE_TO_KILL) = 1;
  script_random_fractions({draw(5, 11), draw(6, 11)});
  sandman_visit();
  EXPECT_EQ(message(), MAGENTA + "Sandman appears and gives you Camouflage Clothing.");
}

TEST_F(SandmanTest, AWoundedCallerGetsNoGearButHealing) {
  user_slot(1).wounded = 1;
  // With a wound alone, roll 4 finds no used attempt to give back and roll 6 no parole to lift;
  // only roll 1 has something to heal. A free caller would have got the Mine Sweeper from that
  // same first roll.
  script_random_fractions({draw(4, 11), draw(6, 11), draw(1, 11)});
  sandman_visit();
  EXPECT_EQ(user_slot(1).wounded, 0);
  // "Current Status:" is redrawn before the message appears.
  const std::size_t redraw = env.console.written.find(CYAN + "\x1b[6;68f OK     ");
  ASSERT_NE(redraw, std::string::npos);
  EXPECT_LT(redraw, env.console.written.find("Sandman appears"));
}

// The status field has to be worked out again from what remains: lifting the parole must not turn
// it to OK while the wound is still there.
TEST_F(SandmanTest, ABribeLeavesAWoundShowing) {
  user_slot(1).wounded = 1;
  user_slot(1).paroled = 1;
  script_random_fractions({draw(5, 11)});
  sandman_visit();
  EXPECT_NE(env.console.written.find(CYAN + "\x1b[6;68f WOUNDED"), std::string::npos);
}

// Having used all three attempts is enough to make the caller hampered, so roll 4 is the Extra
// Crime and not the Mine Sweeper. Two attempts then count as used, which leaves 1 on the screen.
TEST_F(SandmanTest, AnExtraCrimeRedrawsCrimesRemaining) {
  user_slot(1).robberies_today = 3;
  script_random_fractions({draw(4, 11)});
  sandman_visit();
  EXPECT_NE(env.console.written.find(CYAN + "\x1b[9;47f 1   "), std::string::npos);
}

TEST_F(SandmanTest, TheStolenMinuteNeverDrivesTheTimeBelowZero) {
  // Less than the minute he takes: 30 - 60 would be -30.
  game.run.time_budget = 30;
  script_random_fractions({draw(8, 11)});
  sandman_visit();
  EXPECT_EQ(game.run.time_budget, 0);
}

TEST_F(SandmanTest, KeysNeitherEndTheFourSecondsNorMakeThemSpin) {
  // One key comes over the line and one from the local keyboard, so both sources of input are
  // pending during the wait.
  env.line.arrive("x", 0.5);
  env.console.press({'y'}, 1);
  script_random_fractions({draw(7, 11)});
  const double started = env.clock.monotonic;
  sandman_visit();
  EXPECT_GE(env.clock.monotonic - started, 4);
  // A wait that returned for pending input would come back at once, over and over. The limit on
  // sleeps catches such a loop even though the four seconds would still pass.
  EXPECT_LE(env.clock.sleep_calls, 2);
  EXPECT_EQ(env.clock.wait_calls, 0);
  // The keys are still there for the next prompt.
  EXPECT_TRUE(env.line.input_waiting());
  EXPECT_TRUE(env.console.key_waiting());
}

TEST_F(SandmanTest, TheWaitGoesOnAcrossMidnight) {
  // One second before midnight, so the time of day starts again from 0 during the wait.
  env.clock.now = 86400 - 1;
  script_random_fractions({draw(7, 11)});
  const double started = env.clock.monotonic;
  sandman_visit();
  EXPECT_NEAR(env.clock.monotonic - started, 4, 0.01);
}

TEST_F(SandmanTest, AHangUpEndsTheWaitAtOnce) {
  env.line.drop_carrier(1);
  script_random_fractions({draw(7, 11)});
  const double started = env.clock.monotonic;
  sandman_visit();
  EXPECT_NEAR(env.clock.monotonic - started, 1, 0.01);
}

TEST_F(SandmanTest, AStopSignalEndsTheWaitAtOnce) {
  // The stop is already set when he appears, so the clock must not move at all.
  env.process.stop = true;
  script_random_fractions({draw(7, 11)});
  const double started = env.clock.monotonic;
  sandman_visit();
  EXPECT_EQ(env.clock.monotonic, started);
}

// The timed chance of the main loop, on the monotonic clock.
TEST_F(SandmanTest, TheCheckWaitsForItsPeriodThenDraws) {
  double last_check = env.clock.monotonic;
  // The chance is 42 in 100: a draw of 41 lies below it and brings him, while 42, in the next
  // test, does not. The second fraction is his roll and is needed only if he comes.
  script_random_fractions({draw(41, 100), draw(7, 11)});
  env.clock.advance(15);
  sandman_check(last_check);
  EXPECT_EQ(message(), "");  // 15 s is not more than the period: no draw
  env.clock.advance(0.5);
  sandman_check(last_check);
  EXPECT_EQ(message(), MAGENTA + "Sandman appears and steals a minute from you.");
  EXPECT_EQ(last_check, env.clock.monotonic - 4);  // the check time, before his wait
}

// Moving the check time after a failed draw gives one draw per period. Left where it was, it would
// allow a new draw on every later pass of the loop.
TEST_F(SandmanTest, TheCheckTimeMovesEvenWhenHeStaysAway) {
  double last_check = env.clock.monotonic;
  script_random_fractions({draw(42, 100)});
  env.clock.advance(16);
  sandman_check(last_check);
  EXPECT_EQ(message(), "");
  EXPECT_EQ(last_check, env.clock.monotonic);
}

TEST_F(SandmanTest, TheCheckIsNotFooledByTheWallClock) {
  // Across midnight and after a clock change the elapsed time stays true.
  env.clock.now = 86400 - 5;
  double last_check = env.clock.monotonic;
  // Ten seconds are less than the period of 15, though the time of day falls from 86395 to 5.
  env.clock.advance(10);
  script_random_fractions({draw(0, 100), draw(7, 11)});
  sandman_check(last_check);
  env.clock.now = 3 * 3600;
  sandman_check(last_check);
  EXPECT_EQ(message(), "");
  // The unused draw of 0 would have brought him, so finding it still in the queue proves that
  // neither check got as far as drawing.
  EXPECT_EQ(random_fraction(), draw(0, 100));  // nothing was drawn
}

TEST_F(SandmanTest, AChanceAboveOneHundredAlwaysBringsHim) {
  config_value(CV_SANDMAN_CHANCE) = 101;
  double last_check = env.clock.monotonic;
  // 99 is the highest draw out of a hundred, so if it lies below the chance, every draw does.
  script_random_fractions({draw(99, 100), draw(7, 11)});
  env.clock.advance(16);
  sandman_check(last_check);
  EXPECT_NE(message(), "");
}

}  // namespace
