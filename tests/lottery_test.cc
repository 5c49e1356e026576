// The pick-four lottery: what counts as a pick and a match, how sales feed
// the jackpot, what a draw pays and books, the Sandman's tip, and the Great
// Orb's wins table. Draws are scripted, so every ticket's result is known.
#include "lottery/lottery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/config_file.h"
#include "data/game_state.h"
#include "lottery/pick_four.h"
#include "platform/random.h"
#include "tests/fakes/fake_env.h"
#include "tests/prompt_lines.h"

namespace {

// Runs the lottery code against a FakeEnv, which supplies the typed keys and the clock and
// captures the terminal output, then compares the shared `game` state, the config values and the
// exact bytes written. The rule tests call the helpers directly on that state. The LotteryTest
// fixture first sets a known configuration and caller, and its buy() queues the pick and the
// random fraction before it runs a purchase, because the purchase reads both while it runs. Output
// is cut into prompt lines, so the colours and cursor moves are part of what is expected.
const std::string RED = "\x1b[1;31m";
const std::string YELLOW = "\x1b[1;33m";
const std::string CYAN = "\x1b[1;36m";
const std::string WHITE = "\x1b[1;37m";

// The fraction that makes the plain draw come out as `number`.
double draws(int number) {
  // The half puts the fraction in the middle of the number's slice, so floating-point rounding
  // cannot tip it into a neighbour: 427 gives 0.04275, which scales back to 427.5 and is cut to
  // 427.
  return (number + 0.5) / 10000;
}
// The fraction that makes roll(4) give k (0-3).
double rolls(int k) {
  // Same half-step as in draws(): k = 3 gives 0.875, and 0.875 * 4 = 3.5 is cut to 3.
  return (k + 0.5) / 4;
}

TEST(LotteryRules, MatchesCountByPosition) {
  struct Case {
    const char* drawn;
    const char* pick;
    int matches;
  };
  // Shared digits count for nothing unless they stand in the same place: 9090 and 0909 hold the
  // same digits and score 0. Numbers are strings so that the leading zero of 0427 remains a
  // position that can match or miss.
  const Case cases[] = {
      {"1234", "4321", 0}, {"1111", "1000", 1}, {"0427", "1427", 3},
      {"0427", "0427", 4}, {"0000", "9999", 0}, {"9090", "0909", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(count_matches(c.drawn, c.pick), c.matches) << c.drawn << " against " << c.pick;
}

TEST(LotteryRules, APickIsExactlyFourDigits) {
  struct Case {
    const char* pick;
    bool valid;
  };
  // Most of the refused picks are four characters long, so a length check alone would let them
  // through. Several, such as "+123" and "12.4", would also pass as numbers, so every character
  // has to be a digit.
  const Case cases[] = {
      {"0000", true},  {"0123", true},  {"9999", true},  {"12a4", false},
      {"12 4", false}, {" 123", false}, {"-123", false}, {"+123", false},
      {"12.4", false}, {"123", false},  {"", false},     {"12\r4", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_pick(c.pick), c.valid) << '"' << c.pick << '"';
}

TEST(LotteryRules, SalesFeedTheJackpotUpTo9999) {
  FakeEnv env;
  struct Case {
    int jackpot, cost, after;
  };
  // The cost is ignored once the jackpot is at 9999 or more, so 30000 drops to 9999. In the last
  // row 9998 + 32767 is 42765, more than the int16_t setting can hold.
  const Case cases[] = {
      {9990, 5, 9995},       // 9 below: 4 below
      {9995, 5, 10000},      // the test is made before the addition
      {10000, 5, 9999},      // at or above: set to 9999
      {9999, 5, 9999},       //
      {30000, 5, 9999},      //
      {9998, 32767, 32767},  // a cost as large as the file can hold stops at 32767
  };
  for (const Case& c : cases) {
    config_value(CV_CURRENT_JACKPOT) = static_cast<int16_t>(c.jackpot);
    feed_jackpot(c.cost);
    EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), c.after) << c.jackpot << " + " << c.cost;
  }
}

TEST(LotteryRules, AWinGoesIntoTheFirstRowNotAboveIt) {
  FakeEnv env;
  env.clock.date = "03-15-1996";
  struct Case {
    const char* name;
    int minutes;
    std::vector<int> winners;  // rows 1-3 afterwards; the new win is 9
    std::vector<int> minutes_after;
  };
  // The new win takes the first row whose minutes are not greater than its own. With 250, row 1
  // (300) is greater and row 2 (200) is not, so the win enters row 2, the 200 moves to row 3 and
  // the 100 falls off.
  const Case cases[] = {
      {"equal to row 1 goes above it", 300, {9, 1, 2}, {300, 300, 200}},
      {"between rows", 250, {1, 9, 2}, {300, 250, 200}},
      {"equal to row 3 goes above it", 100, {1, 2, 9}, {300, 200, 100}},
      {"below every row is not recorded", 99, {1, 2, 3}, {300, 200, 100}},
      {"a win of 0 adds no row", 0, {1, 2, 3}, {300, 200, 100}},
  };
  for (const Case& c : cases) {
    // Recording a win shifts the rows, so the table is refilled for every case. The dates start
    // blank.
    game.great_orb.wins(1) = {1, {}, 300};
    game.great_orb.wins(2) = {2, {}, 200};
    game.great_orb.wins(3) = {3, {}, 100};
    record_great_orb_win(9, c.minutes);
    for (std::size_t row = 1; row <= 3; ++row) {
      const GreatOrbWin& win = game.great_orb.wins(row);
      EXPECT_EQ(win.winner, c.winners[row - 1]) << c.name << ", row " << row;
      EXPECT_EQ(win.minutes, c.minutes_after[row - 1]) << c.name << ", row " << row;
      // Only the new win carries the clock's date. A row pushed down must bring its own blank date
      // with it, which reads as ten spaces.
      EXPECT_EQ(win.date.full(), win.winner == 9 ? "03-15-1996" : "          ") << c.name;
    }
  }
}

// Nothing here fills the table first, so the test needs it blank once FakeEnv is built. A winner
// of 0 marks a row nobody has taken.
TEST(LotteryRules, AnEmptyTableTakesTheFirstWinInRow1) {
  FakeEnv env;
  record_great_orb_win(4, 15);
  EXPECT_EQ(game.great_orb.wins(1).winner, 4);
  EXPECT_EQ(game.great_orb.wins(1).minutes, 15);
  EXPECT_EQ(game.great_orb.wins(2).winner, 0);
}

class LotteryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the jackpot below, since loading the defaults afterwards could replace
    // that value.
    set_default_config();  // ticket 5, payoffs 15 / 25 / 50, minimum jackpot 180, cap 3000
    config_value(CV_CURRENT_JACKPOT) = 180;
    UserSlot& caller = user_slot(1);
    // Differs from the slot number 1, so a wins row showing 2 proves that the account's record
    // number was stored and not the slot.
    caller.record_number = 2;
    caller.balance = 100;
    game.screen.lower_panel = LOTTERY_INFORMATION;
    game.run.time_budget = 3600;  // the pick is typed within the caller's time
  }
  // The script outlives the fixture, so fractions a test left unused are dropped here before they
  // can reach the next one.
  void TearDown() override { script_random_fractions({}); }

  // Buys one ticket with this pick against a plain draw of `drawn`.
  void buy(const std::string& pick, int drawn) {
    env.console.type(pick + "\r");
    script_random_fractions({draws(drawn)});
    buy_lottery_ticket();
  }
  std::vector<std::string> lines() const { return prompt_lines(env.console.written); }
  // The last result line, without the redraws that follow it.
  std::string result() const {
    const std::string last = lines().back();
    // The balance redraw starts with this colour and cursor move. A losing ticket has no redraw
    // after it; find() then returns npos and substr() keeps the whole line.
    return last.substr(0, last.find(CYAN + "\x1b[5;46f"));
  }

  FakeEnv env;
};

// 1427 and 0427 agree in the last three places. The ticket's 5 minutes go into the jackpot before
// the payoff of 50 comes out of it.
TEST_F(LotteryTest, ThreeMatchesPayTheirPayoffOutOfTheJackpot) {
  buy("1427", 427);
  const UserSlot& caller = user_slot(1);
  EXPECT_EQ(caller.balance, 100 - 5 + 50);
  EXPECT_EQ(config_value(CV_TICKETS_SOLD_TODAY), 1);
  EXPECT_EQ(config_value(CV_PAYOUTS_TODAY), 1);
  EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), 180);  // 185 - 50, lifted to the minimum
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         CYAN + "Enter Your 4 Digit Number -> " + WHITE + "1427",
                         YELLOW + "My Number: 0427  Your Number: 1427  You Matched 3. You " +
                             WHITE + "Win 50 Min!" + CYAN + "\x1b[5;46f 145 " + YELLOW +
                             "\x1b[16;44f 1   \x1b[14;71f 180 ",
                     }));
  // Before the question: the paid ticket on the balance, the sale and the
  // fed jackpot in the lottery panel.
  const std::string& out = env.console.written;
  // The first move to row 24 begins the question, so this slice holds just what was drawn between
  // the charge and the prompt.
  EXPECT_EQ(out.substr(0, out.find("\x1b[24;2f")),
            CYAN + "\x1b[5;46f 95  " + YELLOW + "\x1b[15;49f 1   \x1b[14;71f 185 ");
  EXPECT_EQ(game.great_orb.wins(1).winner, 2);
  EXPECT_EQ(game.great_orb.wins(1).minutes, 50);
}

TEST_F(LotteryTest, NoMatchLosesTheTicket) {
  buy("1234", 4321);
  EXPECT_EQ(result(),
            YELLOW + "My Number: 4321  Your Number: 1234  You Matched 0. You " + RED + "Lose.");
  EXPECT_EQ(user_slot(1).balance, 95);
  EXPECT_EQ(config_value(CV_PAYOUTS_TODAY), 0);
  EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), 185);
  EXPECT_EQ(game.great_orb.wins(1).winner, 0);
}

TEST_F(LotteryTest, ABalanceEqualToTheCostBuysATicket) {
  user_slot(1).balance = 5;
  buy("0000", 1111);
  EXPECT_EQ(user_slot(1).balance, 0);
  EXPECT_EQ(config_value(CV_TICKETS_SOLD_TODAY), 1);
}

// No pick is typed and no draw scripted, because the refusal comes before the question. The clock
// check covers the three seconds the message stays up.
TEST_F(LotteryTest, ABalanceBelowTheCostIsRefusedAndChangesNothing) {
  user_slot(1).balance = 4;
  item_flag(ITEM_LOTTO_TIP) = 7;
  const double before = env.clock.now;
  buy_lottery_ticket();
  EXPECT_EQ(lines(), std::vector<std::string>{RED + "You Do Not Have Enough In Your Account!"});
  EXPECT_NEAR(env.clock.now - before, 3, 0.01);
  EXPECT_EQ(user_slot(1).balance, 4);
  EXPECT_EQ(config_value(CV_TICKETS_SOLD_TODAY), 0);
  EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), 180);
  EXPECT_EQ(item_flag(ITEM_LOTTO_TIP), 7);  // kept for the next draw
}

TEST_F(LotteryTest, AnInvalidPickIsAskedForAgain) {
  env.console.type("12.4\r");
  env.console.type("0123\r", 5);
  script_random_fractions({draws(123)});
  buy_lottery_ticket();
  const auto shown = lines();
  // An ASSERT, because the lines below index into the vector and would read past its end if fewer
  // came back.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], CYAN + "Enter Your 4 Digit Number -> " + WHITE + "12.4");
  EXPECT_EQ(shown[1], RED + "That Is Not a Valid Pick, Try Again...");
  EXPECT_EQ(shown[2], CYAN + "Enter Your 4 Digit Number -> " + WHITE + "0123");
  EXPECT_EQ(result(), YELLOW + "My Number: 0123  Your Number: 0123  You Matched 4. You " + WHITE +
                          "Win 185 min-JACKPOT!");
  EXPECT_EQ(config_value(CV_TICKETS_SOLD_TODAY), 1);  // one ticket, however many tries
}

// The ticket makes the jackpot 4000 and the balance 1995. Adding the win gives 5995, which the cap
// cuts to 3000, so 1005 minutes are credited while the table and the message keep the full 4000.
TEST_F(LotteryTest, AJackpotAboveTheCapIsRecordedWhole) {
  user_slot(1).balance = 2000;
  config_value(CV_CURRENT_JACKPOT) = 3995;
  buy("5555", 5555);
  EXPECT_EQ(user_slot(1).balance, 3000);
  EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), 180);
  EXPECT_EQ(game.great_orb.wins(1).minutes, 4000);
  EXPECT_EQ(game.run.tally.won, 1005);  // the sysop's log gives what was credited
  EXPECT_EQ(result(), YELLOW + "My Number: 5555  Your Number: 5555  You Matched 4. You " + WHITE +
                          "Win 4000 min-JACKPOT!");
}

// One match pays 15, but the balance is already over the cap, so nothing is credited. Cutting
// straight to the cap would have taken 495 minutes from a winner. The table still records the 15.
TEST_F(LotteryTest, AWinNeverLowersABalanceAboveALoweredCap) {
  user_slot(1).balance = 3500;  // saved before the sysop lowered the cap to 3000
  buy("1999", 1000);
  EXPECT_EQ(user_slot(1).balance, 3495);  // the ticket paid, nothing cut
  EXPECT_EQ(game.great_orb.wins(1).minutes, 15);
  EXPECT_EQ(game.run.tally.won, 0);
}

// 25 - 500 is -475, which must not be stored as the jackpot. The caller still receives the whole
// payoff: 100 - 5 + 500 = 595.
TEST_F(LotteryTest, APayoffLargerThanTheJackpotLiftsItToTheMinimum) {
  config_value(CV_MIN_JACKPOT) = 20;
  config_value(CV_CURRENT_JACKPOT) = 20;
  // Beyond the editor's range of 0-360: the value the file holds is paid.
  config_value(CV_LOTTO_MATCH_3_PAYOFF) = 500;
  buy("1427", 427);  // 25 - 500
  EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), 20);
  EXPECT_EQ(user_slot(1).balance, 595);
  EXPECT_EQ(game.great_orb.wins(1).minutes, 500);
}

TEST_F(LotteryTest, APayoffOfZeroCountsAsAPayoutButEntersNoRow) {
  config_value(CV_LOTTO_MATCH_1_PAYOFF) = 0;
  buy("1999", 1000);
  EXPECT_EQ(result(), YELLOW + "My Number: 1000  Your Number: 1999  You Matched 1. You " + WHITE +
                          "Win 0 Min!");
  EXPECT_EQ(config_value(CV_PAYOUTS_TODAY), 1);
  EXPECT_EQ(game.great_orb.wins(1).winner, 0);
}

// Both settings are int16_t, so one more step past 32767 would not fit.
TEST_F(LotteryTest, CountersStopAt32767) {
  config_value(CV_TICKETS_SOLD_TODAY) = 32767;
  config_value(CV_PAYOUTS_TODAY) = 32767;
  buy("1999", 1000);
  EXPECT_EQ(config_value(CV_TICKETS_SOLD_TODAY), 32767);
  EXPECT_EQ(config_value(CV_PAYOUTS_TODAY), 32767);
}

// The sales, payout and jackpot fields share their part of the screen with the crime panel and
// would overwrite it. The counters themselves are not affected by this.
TEST_F(LotteryTest, WithTheCrimePanelShowingOnlyTheBalanceIsRedrawn) {
  game.screen.lower_panel = CRIME_INFORMATION;
  buy("1427", 427);
  const std::string& out = env.console.written;
  EXPECT_EQ(out.substr(0, out.find("\x1b[24;2f")), CYAN + "\x1b[5;46f 95  ");
  EXPECT_EQ(lines().back().substr(result().size()), CYAN + "\x1b[5;46f 145 ");
}

// The tip replaces the leading 0 of 0427 with 7. The second ticket repeats the same draw and gets
// 0427, which proves the tip was used up.
TEST_F(LotteryTest, AOneDigitTipFixesTheFirstDigitOfOneDraw) {
  item_flag(ITEM_LOTTO_TIP) = 7;
  buy("7427", 427);
  EXPECT_EQ(result(), YELLOW + "My Number: 7427  Your Number: 7427  You Matched 4. You " + WHITE +
                          "Win 185 min-JACKPOT!");
  EXPECT_EQ(item_flag(ITEM_LOTTO_TIP), 0);
  buy("7427", 427);
  // The 15 characters are "My Number: " and the four digits.
  EXPECT_EQ(result().substr(0, YELLOW.size() + 15), YELLOW + "My Number: 0427");
}

TEST_F(LotteryTest, AFourDigitTipDrawsItsDigitsShuffledOnce) {
  // The digits stand behind a leading 1, which keeps a tip such as 0427 distinct from a shorter
  // number: it is stored as 10427.
  item_flag(ITEM_LOTTO_TIP) = 11234;
  env.console.type("2134\r");
  // The plain draw, then j = 1..4 swapped with k = 4, 1, 3, 2:
  // 1234 -> 4231 -> 2431 -> 2431 -> 2134.
  script_random_fractions({draws(9876), rolls(3), rolls(0), rolls(2), rolls(1)});
  buy_lottery_ticket();
  EXPECT_EQ(result().substr(0, YELLOW.size() + 15), YELLOW + "My Number: 2134");
  EXPECT_EQ(item_flag(ITEM_LOTTO_TIP), 0);
  buy("2134", 9876);
  EXPECT_EQ(result().substr(0, YELLOW.size() + 15), YELLOW + "My Number: 9876");
}

TEST(LotteryDraw, AFourDigitTipIsAlwaysAnArrangementOfItsDigits) {
  FakeEnv env;
  seed_random(1996);
  for (int i = 0; i < 200; ++i) {
    // Set again on every pass because a draw uses the tip up. Sorting the result hides the order
    // and leaves the digits of 0427 as 0247.
    item_flag(ITEM_LOTTO_TIP) = 10427;
    std::string drawn = draw_lottery_number();
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, "0247");
  }
}

}  // namespace
