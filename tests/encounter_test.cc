// The robbery fight on scripted draws: every branch reached on purpose, with
// what row 22 shows, how long it takes, and the counts left for the
// settlement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crime/robbery.h"
#include "data/config_file.h"
#include "data/game_state.h"
#include "platform/random.h"
#include "tests/crime_support.h"
#include "tests/fakes/fake_env.h"

namespace {

using Draws = std::vector<double>;
using Lines = std::vector<std::string>;

// A roll of 99 is not below the default arrest rate of 25, and the same fraction on the vest's
// roll out of 135 stays far above 25 too, so the robber is not arrested.
const double NO_ARREST = draw(99, 100);

// A cop's turn in a duel that hits the robber, and the arrest roll after it.
Draws cop_hits(double arrest) {
  // In the order the duel takes them: whose turn it is (0 the robber, 1 the cop), the cop's word
  // out of nine, his hit roll (0 hits, 25 misses), the sound of the blow out of seventeen, and the
  // arrest roll. A miss takes no sound and no arrest roll, so a missing turn is scripted with the
  // first three draws alone. Each hit costs the robber one wound point.
  return {draw(1, 2), draw(0, 9), draw(0, 100), draw(0, 17), arrest};
}

// Chains the parts in the order the fight will take its draws. One draw too many or too few shifts
// the meaning of the draws that follow it, so a changed branch needs its script changed at the
// same step.
Draws join(std::initializer_list<Draws> parts) {
  Draws all;
  for (const Draws& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Runs fights against the defenders of user slot 2 in a fake environment, where random numbers,
// clock, keyboard and line are under the test's control.
class EncounterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The draws below sit on the edges of these rates: a roll under the rate succeeds, a roll
    // equal to it fails. So 34 sets a trap off and 35 does not, and 39 kills a cop while 40 does
    // not. Other defaults would move these edges.
    set_default_config();  // arrest 25, elude 30, kill 40, trigger 35
    game.run.comm_port = 1;
  }
  // The draws must begin with the shuffle, one draw for each defender, before the first defender's
  // own rolls. The counts and the script have to be in place before run_encounter reads them.
  Encounter fight(int traps, int cops, const Draws& draws) {
    user_slot(2).booby_traps = static_cast<int16_t>(traps);
    user_slot(2).time_cops = static_cast<int16_t>(cops);
    script_random_fractions(draws);
    // The fake clock is read before and after, so a second fight in the same test is timed on its
    // own and not from the start of the test.
    const double started = env.clock.monotonic;
    Encounter encounter = run_encounter();
    seconds = env.clock.monotonic - started;
    return encounter;
  }
  // Reduces the bytes sent to one entry per text: the label as it stands, "R " for the robber's
  // side, and "D" with the column for the defender's side. The blanks that erase a flash are not
  // listed.
  Lines lines() const { return fight_lines(env.console.written); }

  FakeEnv env;
  // Fake-clock duration of the latest fight, opening pause included.
  double seconds = 0;
};

// The cases fill this by position, and the four results are neighbouring ints, so swapping two of
// them still compiles and checks the wrong count.
struct FightCase {
  const char* name;
  int traps;
  int cops;
  std::vector<int> gear;  // ItemFlags held
  Draws draws;            // after the shuffle, which keeps a single defender
  int outcome;
  int wounds;
  int cops_killed;
  int traps_disarmed;
  Lines shown;
};

// googletest finds this by argument-dependent lookup and names the case in its messages; without
// it a failure would print the raw bytes of the struct. It has to stay in the namespace of
// FightCase.
void PrintTo(const FightCase& c, std::ostream* os) {
  *os << c.name;
}

// Joins the fixture with the parameter interface, so that the table's cases can use fight() and
// lines().
class FightBranches : public EncounterTest, public ::testing::WithParamInterface<FightCase> {};

TEST_P(FightBranches, ReachesTheBranchAndShowsIt) {
  const FightCase& c = GetParam();
  for (int item : c.gear) item_flag(item) = 1;
  // A lone defender still costs one shuffle draw. Putting it here lets the draws of each case
  // begin with that defender's first roll.
  const Encounter encounter = fight(c.traps, c.cops, join({{draw(0, 1)}, c.draws}));
  EXPECT_EQ(encounter.outcome, c.outcome);
  EXPECT_EQ(encounter.wounds, c.wounds);
  EXPECT_EQ(encounter.cops_killed, c.cops_killed);
  EXPECT_EQ(encounter.traps_disarmed, c.traps_disarmed);
  // Defenders are counted from 1, so 2 means the single one has been dealt with, whatever the
  // outcome.
  EXPECT_EQ(encounter.next_defender, 2);
  EXPECT_EQ(lines(), c.shown);
  // The 2-second opening pause, then one second for every flash.
  EXPECT_NEAR(seconds, 2.0 + static_cast<double>(c.shown.size() - 1), 0.05);
}

// The label stays on the row and is not a flash; the four texts after it are, so this trap takes
// four seconds.
const Lines TRAP_GOES_OFF = {"Trap 1:", "D38 <CLICK>", "R 'OOPS'", "D38 <WHOOOOOOM!>", "R 'OUCH!'"};
// The trigger roll, just below 35, then two draws that pick among the texts. The wound draw out of
// four and the arrest roll are left to each case: a wound draw of 0 costs one point, 3 costs four.
const Draws TRAP_GOES_OFF_DRAWS = {draw(34, 100), draw(1, 10), draw(0, 11)};

// Most edges are met from both sides: a duel starts at 29 but not at 30, the robber hits at 49 but
// not at 50. Serious wounds do not end a duel: after four cop hits the outcome is an escape with
// wounds, the duel goes on, and the arrest after the fifth hit replaces it. An arrest does end it,
// except for the license holder, whose revoked license stands while he fights on and kills the
// cop. The case names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Branches, FightBranches,
    ::testing::Values(
        FightCase{"TrapGoesOffAndTheArrestFollows",
                  1,
                  0,
                  {},
                  join({TRAP_GOES_OFF_DRAWS, {draw(0, 4), draw(24, 100)}}),
                  OUTCOME_ARRESTED,
                  1,
                  0,
                  0,
                  TRAP_GOES_OFF},
        FightCase{"FourWoundPointsFromOneTrapAreSerious",
                  1,
                  0,
                  {},
                  join({TRAP_GOES_OFF_DRAWS, {draw(3, 4), NO_ARREST}}),
                  OUTCOME_ESCAPED_WOUNDED,
                  4,
                  0,
                  0,
                  TRAP_GOES_OFF},
        FightCase{"ThreeWoundPointsAreNot",
                  1,
                  0,
                  {},
                  join({TRAP_GOES_OFF_DRAWS, {draw(2, 4), NO_ARREST}}),
                  OUTCOME_NONE,
                  3,
                  0,
                  0,
                  TRAP_GOES_OFF},
        FightCase{"TheKevlarVestTakesFourPointsAndDodgesTheArrest",
                  1,
                  0,
                  {ITEM_KEVLAR_VEST},
                  join({TRAP_GOES_OFF_DRAWS, {draw(3, 4), draw(25, 135)}}),
                  OUTCOME_NONE,
                  4,
                  0,
                  0,
                  TRAP_GOES_OFF},
        FightCase{"ALicenseToKillHolderIsCaughtNotArrested",
                  1,
                  0,
                  {ITEM_LICENSE_TO_KILL},
                  join({TRAP_GOES_OFF_DRAWS, {draw(0, 4), draw(0, 100)}}),
                  OUTCOME_LICENSE_REVOKED,
                  1,
                  0,
                  0,
                  TRAP_GOES_OFF},
        FightCase{"TrapDisarmed",
                  1,
                  0,
                  {},
                  {draw(35, 100), draw(34, 100)},
                  OUTCOME_NONE,
                  0,
                  0,
                  1,
                  {"Trap 1:", "R DISARMING"}},
        FightCase{"TrapAvoided",
                  1,
                  0,
                  {},
                  {draw(35, 100), draw(35, 100)},
                  OUTCOME_NONE,
                  0,
                  0,
                  0,
                  {"Trap 1:", "R AVOIDING"}},
        // 0.3 makes roll(100) 30, below the trigger chance of 35, but
        // roll(125) 37.
        FightCase{"TheMineSweeperKeepsATrapFromGoingOff",
                  1,
                  0,
                  {ITEM_MINE_SWEEPER},
                  {0.3, draw(35, 100)},
                  OUTCOME_NONE,
                  0,
                  0,
                  0,
                  {"Trap 1:", "R AVOIDING"}},
        FightCase{"CopKilledBySurprise",
                  0,
                  1,
                  {},
                  {draw(30, 100), draw(39, 100), draw(2, 11), draw(1, 17)},
                  OUTCOME_NONE,
                  0,
                  1,
                  0,
                  {" Cop 1:", "R 'SCUMBAG!'", "D38 <SPLAT>", "D38 DEAD"}},
        FightCase{"CopEluded",
                  0,
                  1,
                  {},
                  {draw(30, 100), draw(40, 100)},
                  OUTCOME_NONE,
                  0,
                  0,
                  0,
                  {" Cop 1:", "R ELUDING"}},
        // 0.25 starts a duel on roll(100) but not on roll(125).
        FightCase{"CamouflageClothingAvoidsTheDuel",
                  0,
                  1,
                  {ITEM_CAMOUFLAGE_CLOTHING},
                  {0.25, draw(40, 100)},
                  OUTCOME_NONE,
                  0,
                  0,
                  0,
                  {" Cop 1:", "R ELUDING"}},
        FightCase{
            "DuelWon",
            0,
            1,
            {},
            {draw(29, 100), draw(0, 2), draw(0, 11), draw(49, 100), draw(4, 17), draw(39, 100)},
            OUTCOME_NONE,
            0,
            1,
            0,
            {" Cop 1:", "R 'EAT LEAD!'", "D38 <THUNK>", "D38 DEAD"}},
        FightCase{
            "DuelHitThatOnlyPutsTheCopToFlight",
            0,
            1,
            {},
            {draw(29, 100), draw(0, 2), draw(10, 11), draw(0, 100), draw(16, 17), draw(40, 100)},
            OUTCOME_NONE,
            0,
            0,
            0,
            {" Cop 1:", "R 'TAKE THAT!'", "D38 <BONK>", "D38 FLEEING"}},
        // 0.6 hits only with the gauntlets (below 65), 0.4 kills only with
        // them (roll(90) is 36, roll(100) 40).
        FightCase{"IronGauntletsHitAndKillMoreOften",
                  0,
                  1,
                  {ITEM_IRON_GAUNTLETS},
                  {draw(29, 100), draw(0, 2), draw(0, 11), 0.6, draw(0, 17), 0.4},
                  OUTCOME_NONE,
                  0,
                  1,
                  0,
                  {" Cop 1:", "R 'EAT LEAD!'", "D38 <BOINK>", "D38 DEAD"}},
        FightCase{"DuelLostMissesAndWoundsThenEndedByArrest",
                  0,
                  1,
                  {},
                  join({{draw(29, 100)},
                        {draw(0, 2), draw(0, 11), draw(50, 100)},  // the robber misses
                        {draw(1, 2), draw(8, 9), draw(25, 100)},   // the cop misses
                        cop_hits(NO_ARREST),
                        cop_hits(draw(24, 100))}),
                  OUTCOME_ARRESTED,
                  2,
                  0,
                  0,
                  {" Cop 1:", "R 'EAT LEAD!'", "D38 'DETAIN'", "D38 'INTRUDER'", "R <BOINK>",
                   "D38 'INTRUDER'", "R <BOINK>", "D38 ARRESTING YOU"}},
        FightCase{"SeriousWoundsInADuelAreReplacedByALaterArrest",
                  0,
                  1,
                  {},
                  join({{draw(29, 100)},
                        cop_hits(NO_ARREST),
                        cop_hits(NO_ARREST),
                        cop_hits(NO_ARREST),
                        cop_hits(NO_ARREST),
                        cop_hits(draw(0, 100))}),
                  OUTCOME_ARRESTED,
                  5,
                  0,
                  0,
                  {" Cop 1:", "D38 'INTRUDER'", "R <BOINK>", "D38 'INTRUDER'", "R <BOINK>",
                   "D38 'INTRUDER'", "R <BOINK>", "D38 'INTRUDER'", "R <BOINK>", "D38 'INTRUDER'",
                   "R <BOINK>", "D38 ARRESTING YOU"}},
        FightCase{"ALicenseToKillDuelGoesOnUntilTheCopFalls",
                  0,
                  1,
                  {ITEM_LICENSE_TO_KILL},
                  join({{draw(29, 100)},
                        cop_hits(draw(0, 100)),
                        {draw(0, 2), draw(0, 11), draw(0, 100), draw(0, 17), draw(0, 100)}}),
                  OUTCOME_LICENSE_REVOKED,
                  1,
                  1,
                  0,
                  {" Cop 1:", "D38 'INTRUDER'", "R <BOINK>", "R 'EAT LEAD!'", "D38 <BOINK>",
                   "D38 DEAD"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// With nobody to shuffle or fight no draw is taken, hence the empty script. The opening pause
// still runs, but not even a label is sent.
TEST_F(EncounterTest, NoDefendersMeansEveryDefenderPassedAfterThePause) {
  const Encounter encounter = fight(0, 0, {});
  EXPECT_EQ(encounter.outcome, OUTCOME_NONE);
  EXPECT_TRUE(encounter.every_defender_passed());
  EXPECT_EQ(env.console.written, "");
  EXPECT_NEAR(seconds, 2.0, 0.05);
}

// The first three draws are the shuffle, each out of 3 and counted from 0: the draw of 2 at the
// second place swaps it with the third. The defenders' own rolls follow in the new order, so the
// cop's two stand between those of the traps.
TEST_F(EncounterTest, TheShuffleSetsTheOrderAndTrapsAndCopsCountApart) {
  // [T, T, C]: 1 stays, 2 swaps with 3, 3 stays.
  const Encounter encounter =
      fight(2, 1,
            {draw(0, 3), draw(2, 3), draw(2, 3), draw(35, 100), draw(35, 100),  // trap avoided
             draw(30, 100), draw(40, 100),                                      // cop eluded
             draw(35, 100), draw(35, 100)});                                    // trap avoided
  // The list starts with the traps and then the cops, so a cop in the middle proves the swap. The
  // label counts within its kind: the third defender is "Trap 2:".
  EXPECT_EQ(encounter.defenders, (std::vector<int>{DEFENDER_TRAP, DEFENDER_COP, DEFENDER_TRAP}));
  EXPECT_EQ(lines(),
            (Lines{"Trap 1:", "R AVOIDING", " Cop 1:", "R ELUDING", "Trap 2:", "R AVOIDING"}));
}

// Labels start at column 30. "Trap 9:" ends at 36 and leaves 37 blank before the flash at 38;
// "Trap 10:" ends at 37, so the flash moves to 39 to keep the gap.
TEST_F(EncounterTest, TheTenthDefenderFlashesOneColumnFurtherRight) {
  // Ten shuffle draws that do swap places, which changes nothing here because all ten defenders
  // are traps.
  Draws draws(10, draw(0, 10));
  for (int i = 0; i < 10; ++i) draws.insert(draws.end(), {draw(35, 100), draw(35, 100)});
  fight(10, 0, draws);
  const Lines shown = lines();
  ASSERT_EQ(shown.size(), 20u);
  // Each avoided trap leaves a label and one flash, so the ninth trap's label is entry 2 * 8 = 16.
  EXPECT_EQ(shown[16], "Trap 9:");
  EXPECT_EQ(shown[17], "R AVOIDING");
  EXPECT_EQ(shown[18], "Trap 10:");
  // A trap that goes off on the tenth shows the defender's side at 39.
  env.console.written.clear();
  // Eighteen draws of 35 carry the robber past nine traps at two rolls each; the tenth trap then
  // takes the draws that set it off.
  fight(10, 0,
        join({Draws(10, draw(0, 10)),
              Draws(18, draw(35, 100)),
              TRAP_GOES_OFF_DRAWS,
              {draw(0, 4), NO_ARREST}}));
  const Lines tenth = lines();
  // The tenth trap adds a label and four flashes at the end, so its first flash is fourth from
  // last.
  EXPECT_EQ(tenth[tenth.size() - 4], "D39 <CLICK>");
}

// Compares the whole byte stream, so the order of colour and cursor codes counts as well: the
// label sets its colour before its position, a flash its position before its colour.
TEST_F(EncounterTest, FlashesAreSentExactlyWithTheirColours) {
  fight(1, 0, join({{draw(0, 1)}, TRAP_GOES_OFF_DRAWS, {draw(0, 4), draw(24, 100)}}));
  // A flash is erased by going back to its first column and writing 21 blanks, however short its
  // text was.
  const std::string blank(21, ' ');
  EXPECT_EQ(env.console.written,
            "\x1b[1;34m\x1b[22;30fTrap 1:"
            "\x1b[22;38f\x1b[1;31m<CLICK>\x1b[22;38f" +
                blank + "\x1b[22;7f\x1b[0;37m'OOPS'\x1b[22;7f" + blank +
                "\x1b[22;38f\x1b[1;31m<WHOOOOOOM!>\x1b[22;38f" + blank +
                "\x1b[22;7f\x1b[1;31m'OUCH!'\x1b[22;7f" + blank);
}

// One cop turn that hits and ends in an arrest. What the cop says is bright white, the blow on the
// robber's side bright red.
TEST_F(EncounterTest, DuelWordsCarryTheirColours) {
  fight(
      0, 1,
      {draw(0, 1), draw(29, 100), draw(1, 2), draw(2, 9), draw(0, 100), draw(3, 17), draw(0, 100)});
  const std::string& sent = env.console.written;
  EXPECT_NE(sent.find("\x1b[22;38f\x1b[1;37m'ELIMINATE'"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[22;7f\x1b[1;31m<WHAM>"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[22;38f\x1b[1;37mARRESTING YOU"), std::string::npos);
}

// ESC is looked for only after a defender: on the line (all that waits is
// read until an ESC) or at the local keyboard.
TEST_F(EncounterTest, EscAfterTheFirstOfTwoDefendersStopsTheFight) {
  // The x in front of the ESC shows that an ordinary key does not hide an ESC waiting behind it.
  env.line.arrive("x\x1b", 2.5);  // during the first flash
  const Encounter encounter =
      fight(2, 0, {draw(0, 2), draw(0, 2), draw(35, 100), draw(35, 100), draw(99, 100)});
  // The first trap is finished before the ESC counts; 2 of two defenders means the second was
  // never met, and it shows no label.
  EXPECT_EQ(encounter.next_defender, 2);
  EXPECT_FALSE(encounter.every_defender_passed());
  EXPECT_EQ(lines(), (Lines{"Trap 1:", "R AVOIDING"}));
}

TEST_F(EncounterTest, EscDuringTheLastDefenderCountsAsEveryDefenderPassed) {
  // The same moment as on the line, in the middle of the first flash, but typed at the local
  // keyboard.
  env.console.press({27}, 2.5);
  const Encounter encounter = fight(1, 0, {draw(0, 1), draw(35, 100), draw(35, 100)});
  // The ESC is noticed when no defender is left to skip, so the fight counts as complete.
  EXPECT_TRUE(encounter.every_defender_passed());
  EXPECT_EQ(encounter.outcome, OUTCOME_NONE);
}

TEST_F(EncounterTest, AnotherKeyHurriesTheFlashesAndIsThrownAway) {
  // Two keys, neither an ESC: the flashes of the current defender are cut short, but the next
  // defender is still met at normal speed.
  env.line.arrive("ab", 2.5);
  const Encounter encounter = fight(2, 0,
                                    {draw(0, 2), draw(0, 2), draw(34, 100), draw(0, 10),
                                     draw(0, 11), draw(0, 4), NO_ARREST,  // first trap goes off
                                     draw(35, 100), draw(35, 100)});      // second avoided
  EXPECT_TRUE(encounter.every_defender_passed());
  // Five entries for the trap that goes off and two for the avoided one: hurrying shortens the
  // flashes but leaves none out.
  EXPECT_EQ(lines().size(), 7u);
  // 2 s opening, the first flash cut at 2.5 s, the next three at once, one
  // second for the second trap's flash.
  EXPECT_NEAR(seconds, 3.5, 0.05);
  // Both bytes have been read; a leftover one would be taken as an answer by whatever reads the
  // line next.
  EXPECT_FALSE(env.line.input_waiting());
}

// Filled by position like FightCase; the outcome before the check comes ahead of the expected one,
// and both are ints.
struct CaptureCase {
  const char* name;
  bool vest;
  bool license;
  int wounds;
  double arrest_draw;
  int outcome_before;
  int outcome;
};

void PrintTo(const CaptureCase& c, std::ostream* os) {
  *os << c.name;
}

class CaptureCheck : public EncounterTest, public ::testing::WithParamInterface<CaptureCase> {};

// Calls capture_check directly, without a fight, so the one scripted fraction is the arrest roll.
TEST_P(CaptureCheck, DecidesByTheArrestRollThenTheWounds) {
  const CaptureCase& c = GetParam();
  item_flag(ITEM_KEVLAR_VEST) = c.vest;
  item_flag(ITEM_LICENSE_TO_KILL) = c.license;
  Encounter encounter;
  encounter.wounds = c.wounds;
  // Stands for what an earlier defender left behind, which the check may replace or keep.
  encounter.outcome = c.outcome_before;
  script_random_fractions({c.arrest_draw});
  capture_check(encounter);
  EXPECT_EQ(encounter.outcome, c.outcome);
}

// The vest changes both steps. The roll is out of 135 instead of 100, so the fraction for 25 of
// 135, about 0.185, escapes here but would be 18 of 100 and an arrest without it. The limit for
// serious wounds rises from four points to seven, so six are not serious.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureCheck,
    ::testing::Values(
        CaptureCase{"Arrested", false, false, 0, draw(24, 100), OUTCOME_NONE, OUTCOME_ARRESTED},
        CaptureCase{"NotArrestedAtTheRate", false, false, 3, draw(25, 100), OUTCOME_NONE,
                    OUTCOME_NONE},
        CaptureCase{"FourPointsAreSerious", false, false, 4, draw(25, 100), OUTCOME_NONE,
                    OUTCOME_ESCAPED_WOUNDED},
        // 0.18 is 18 of 100 but 24 of 135: still an arrest with the vest.
        CaptureCase{"VestWidensTheRoll", true, false, 0, 0.18, OUTCOME_NONE, OUTCOME_ARRESTED},
        CaptureCase{"VestEscapesAt25Of135", true, false, 6, draw(25, 135), OUTCOME_NONE,
                    OUTCOME_NONE},
        CaptureCase{"VestNeedsSevenPoints", true, false, 7, draw(25, 135), OUTCOME_NONE,
                    OUTCOME_ESCAPED_WOUNDED},
        CaptureCase{"LicenseIsRevokedInsteadOfArrest", false, true, 9, draw(0, 100), OUTCOME_NONE,
                    OUTCOME_LICENSE_REVOKED},
        CaptureCase{"AnEarlierOutcomeStandsWhenNothingApplies", false, false, 1, draw(99, 100),
                    OUTCOME_ESCAPED_WOUNDED, OUTCOME_ESCAPED_WOUNDED}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
