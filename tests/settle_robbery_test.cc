// The settlement of a robbery: the four endings with what each books, the
// theft's size and the caps on it, the jail cells on arrest, the Great Orb's
// robberies table and the notices exactly as ZELMOR.LOG holds them.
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

const std::string RED = "\x1b[1;31m";
const std::string WHITE = "\x1b[1;37m";
const std::string CYAN = "\x1b[1;36m";

// Record numbers count from 1 in the order in which SetUp stores the accounts, so PETE is 3, SUE 4
// and ANN 5.
constexpr int JOHN = 1;  // the caller
constexpr int MARY = 2;  // the victim

// Builds the end state of a fight without fighting it. next_defender counts from 1, and total + 1
// means that every defender was passed: fought(5, 6, ...) got through, fought(5, 5, ...) stopped
// before the last. All defenders are cops even when traps are counted as lost, because the losses
// are given by the two counters.
Encounter fought(int total, int next_defender, int outcome, int cops_killed = 0,
                 int traps_disarmed = 0) {
  Encounter encounter;
  encounter.defenders.assign(static_cast<std::size_t>(total), DEFENDER_COP);
  encounter.next_defender = next_defender;
  encounter.outcome = outcome;
  encounter.cops_killed = cops_killed;
  encounter.traps_disarmed = traps_disarmed;
  return encounter;
}

class SettleRobberyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_default_config();  // stealable 25%, cop cost 5, trap cost 15, cap 3000
    UserRecord mary = account("MARY", 100);
    mary.time_cops = 3;
    mary.booby_traps = 2;
    // Five accounts, so that the jail and Great Orb tests can name prisoners and victims other
    // than JOHN and MARY.
    store_accounts(env,
                   {account("JOHN", 50), mary, account("PETE"), account("SUE"), account("ANN")});
    // The settlement works on the slots: the caller must be in slot 1 and the victim in slot 2
    // before it is called.
    load_slot(env, 1, JOHN);
    load_slot(env, 2, MARY);
    // The day's crime figures are redrawn only while this panel shows.
    game.screen.lower_panel = CRIME_INFORMATION;
  }
  std::vector<std::string> lines() const { return prompt_lines(env.console.written); }
  // The first line up to the first cyan sequence, where the field redraws begin. Without one, find
  // gives npos and substr keeps the whole line.
  std::string first_status() const {
    const std::vector<std::string> all = lines();
    return all.empty() ? "" : all[0].substr(0, all[0].find(CYAN));
  }

  FakeEnv env;
};

// One ending with everything it may change. The fields that an ending should leave alone are
// listed with their starting values, so that a booking made for the wrong ending shows up.
struct EndingCase {
  const char* name;
  Encounter encounter;
  // Only a theft needs a fraction, for its size. The Esc case gets one too, so that a theft taken
  // there by mistake would show as 13 minutes.
  std::vector<double> draws;
  std::string status;  // the ending's line, up to the field redraws
  int caller_balance;
  int in_jail;
  int wounded;
  int victim_balance;
  int stolen_today;
  int arrests_today;
  std::string notice;
};

void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << c.name;
}

class Endings : public SettleRobberyTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(Endings, BookExactlyOneEnding) {
  const EndingCase& c = GetParam();
  script_random_fractions(c.draws);
  settle_robbery(c.encounter);

  EXPECT_EQ(first_status(), c.status);
  const UserSlot& john = user_slot(1);
  EXPECT_EQ(john.balance, c.caller_balance);
  EXPECT_EQ(john.in_jail, c.in_jail);
  EXPECT_EQ(john.wounded, c.wounded);
  // Each of these endings uses up one attempt, even when the caller comes home with nothing.
  EXPECT_EQ(john.robberies_today, 1);

  // The victim's losses are on disk whatever the ending.
  const UserRecord mary = stored_account(env, MARY);
  EXPECT_EQ(mary.balance, c.victim_balance);
  // Cops and traps come off the 3 and 2 that SetUp gave her, so the arrest case leaves 2 cops and
  // 1 trap.
  EXPECT_EQ(mary.time_cops, 3 - c.encounter.cops_killed);
  EXPECT_EQ(mary.booby_traps, 2 - c.encounter.traps_disarmed);

  EXPECT_EQ(config_value(CV_TOTAL_CRIMES_TODAY), 1);
  EXPECT_EQ(config_value(CV_COPS_KILLED_TODAY), c.encounter.cops_killed);
  // Zero in all cases but the theft, whose 13 minutes leave MARY's balance and reach JOHN's in
  // full.
  EXPECT_EQ(config_value(CV_TIME_STOLEN_TODAY), c.stolen_today);
  EXPECT_EQ(config_value(CV_ARRESTS_TODAY), c.arrests_today);

  // The log must hold one notice, addressed to the victim. Its text names the robber only after an
  // arrest; otherwise he stays \"Someone\".
  const std::vector<std::string> notices = log_records(env);
  ASSERT_EQ(notices.size(), 1u);
  const LogRecord notice = decode_log_record(notices[0]);
  EXPECT_EQ(notice.owner, MARY);
  // Every one of these notices wraps once, after a blank.
  EXPECT_EQ(notice.text(1).trimmed() + " " + notice.text(2).trimmed(), c.notice);
  EXPECT_EQ(notice.text(3).trimmed(), "");
}

// The outcome is judged before the position: SeriousWounds and LicenseCaughtAtTheLastDefender have
// passed all five defenders, as the theft has, and yet steal nothing. With no outcome set, the
// position decides: next_defender 6 of 5 is a theft, 5 of 5 is empty-handed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Endings,
    ::testing::Values(EndingCase{"Arrest",
                                 fought(5, 3, OUTCOME_ARRESTED, 1, 1),
                                 {},
                                 RED + "You Are Under Arrest!",
                                 50,
                                 1,
                                 0,
                                 100,
                                 0,
                                 1,
                                 "JOHN was arrested for attempted robbery upon "
                                 "you. 1 cops and 1 booby traps were lost."},
                      EndingCase{"SeriousWounds",
                                 fought(5, 6, OUTCOME_ESCAPED_WOUNDED, 2, 0),
                                 {},
                                 WHITE + "You Are Seriously Wounded But Manage To Escape Capture.",
                                 50,
                                 0,
                                 1,
                                 100,
                                 0,
                                 0,
                                 "Someone tried to rob you. 2 cops and 0 booby traps were lost."},
                      // 0.5 x 25% x 100 = 12.5, so 12 + 1 minutes.
                      EndingCase{"Theft",
                                 fought(5, 6, OUTCOME_NONE, 3, 2),
                                 {0.5},
                                 WHITE + "Success! You Managed To Steal 13 minutes.",
                                 63,
                                 0,
                                 0,
                                 87,
                                 13,
                                 0,
                                 "Someone stold 13 minutes from your account. 3 "
                                 "cops and 2 booby traps were also lost."},
                      EndingCase{"EscBeforeTheLastDefender",
                                 fought(5, 5, OUTCOME_NONE, 1, 0),
                                 {0.5},
                                 WHITE + "You Manage To Return Unscathed, But Empty Handed.",
                                 50,
                                 0,
                                 0,
                                 100,
                                 0,
                                 0,
                                 "Someone tried to rob you. 1 cops and 0 booby traps were lost."},
                      EndingCase{"LicenseCaughtAtTheLastDefender",
                                 fought(5, 6, OUTCOME_LICENSE_REVOKED),
                                 {},
                                 WHITE + "You Have Been Caught! Your License To Kill Is Revoked.",
                                 50,
                                 0,
                                 0,
                                 100,
                                 0,
                                 0,
                                 "Someone tried to rob you. 0 cops and 0 booby traps were lost."}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SettleRobberyTest, TheCommonEndRedrawsTheFiguresAndUsesUpTheGear) {
  // Every item is held at the start, so the flags checked below tell what a robbery uses up from
  // what it leaves.
  for (int item = ITEM_LOTTO_TIP; item <= ITEM_CAMOUFLAGE_CLOTHING; ++item) item_flag(item) = 1;
  const double started = env.clock.monotonic;
  settle_robbery(fought(5, 6, OUTCOME_ESCAPED_WOUNDED, 1, 0));
  // The prompt line is blanked before anything else is written: 7 characters of cursor sequence
  // and 75 blanks make the 82.
  EXPECT_EQ(env.console.written.substr(0, 82), "\x1b[22;2f" + std::string(75, ' '));
  // The expected figures follow from the fight: balance unchanged at 50, 3 - 1 = 2 crimes
  // remaining, then in red one crime and one cop killed, with no minutes stolen and no arrest.
  EXPECT_EQ(lines().back(), WHITE + "You Are Seriously Wounded But Manage To Escape Capture." +
                                CYAN + "\x1b[5;46f 50  \x1b[9;47f 2   \x1b[6;68f WOUNDED" + RED +
                                "\x1b[14;72f 1   \x1b[15;71f 1   \x1b[16;71f 0   \x1b[17;72f 0   ");
  EXPECT_EQ(item_flag(ITEM_LOTTO_TIP), 1);
  EXPECT_EQ(item_flag(ITEM_KEVLAR_VEST), 0);
  EXPECT_EQ(item_flag(ITEM_IRON_GAUNTLETS), 0);
  EXPECT_EQ(item_flag(ITEM_MINE_SWEEPER), 0);
  // The License To Kill outlives the robbery, as does the tip. It is lost through its own outcome,
  // tested further down.
  EXPECT_EQ(item_flag(ITEM_LICENSE_TO_KILL), 1);
  EXPECT_EQ(item_flag(ITEM_CAMOUFLAGE_CLOTHING), 0);
  EXPECT_NEAR(env.clock.monotonic - started, 3, 0.05);
}

TEST_F(SettleRobberyTest, TheCrimeFiguresAreRedrawnOnlyWhileTheirPanelShows) {
  game.screen.lower_panel = LOTTERY_INFORMATION;
  settle_robbery(fought(0, 1, OUTCOME_NONE));
  // Row 14, column 72 holds a crime figure only in the crime panel; drawn now, it would land in
  // the lottery panel.
  EXPECT_EQ(env.console.written.find("\x1b[14;72f"), std::string::npos);
}

TEST_F(SettleRobberyTest, ALicenseToKillIsRevokedOnlyWhenCaught) {
  // The test above holds the same license through a different outcome and keeps it; here the
  // outcome alone takes it away.
  item_flag(ITEM_LICENSE_TO_KILL) = 1;
  settle_robbery(fought(1, 2, OUTCOME_LICENSE_REVOKED));
  EXPECT_EQ(item_flag(ITEM_LICENSE_TO_KILL), 0);
}

// stolen is what the victim loses, and caller_after is what the caller ends up with. The two are
// listed apart because the cap can make the credit smaller than the loss.
struct TheftCase {
  const char* name;
  int victim_balance;
  int caller_balance;
  int cap;
  double fraction;
  int stolen;
  int caller_after;
};

void PrintTo(const TheftCase& c, std::ostream* os) {
  *os << c.name;
}

class Thefts : public SettleRobberyTest, public ::testing::WithParamInterface<TheftCase> {};

TEST_P(Thefts, TakeAShareNeverNegativeAndCreditUnderTheCap) {
  const TheftCase& c = GetParam();
  // The balances are set in the slots and not in the file, so the stored balance checked below
  // also proves that the settlement wrote slot 2 back.
  user_slot(2).balance = static_cast<int16_t>(c.victim_balance);
  user_slot(1).balance = static_cast<int16_t>(c.caller_balance);
  config_value(CV_MAX_ACCOUNT_BALANCE) = static_cast<int16_t>(c.cap);
  script_random_fractions({c.fraction});
  settle_robbery(fought(0, 1, OUTCOME_NONE));
  EXPECT_EQ(stored_account(env, MARY).balance, c.victim_balance - c.stolen);
  EXPECT_EQ(user_slot(1).balance, c.caller_after);
  // The day's figure counts the whole theft, including minutes that the cap kept from the caller.
  EXPECT_EQ(config_value(CV_TIME_STOLEN_TODAY), c.stolen);
  EXPECT_EQ(first_status(),
            WHITE + "Success! You Managed To Steal " + std::to_string(c.stolen) + " minutes.");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Thefts,
    ::testing::Values(TheftCase{"AtLeastOne", 100, 50, 3000, 0.0, 1, 51},
                      TheftCase{"AtMostTheStealableShare", 100, 50, 3000, 0.9999, 25, 75},
                      TheftCase{"NeverMoreThanTheVictimHas", 1, 50, 3000, 0.9999, 1, 51},
                      TheftCase{"NothingFromAnEmptyAccount", 0, 50, 3000, 0.5, 0, 50},
                      // A balance the cop fee left below 0 pays the robber
                      // nothing and is not raised.
                      TheftCase{"NothingFromAnAccountBelowZero", -20, 50, 3000, 0.5, 0, 50},
                      TheftCase{"TheCallerKeepsOnlyUpToTheCap", 100, 2990, 3000, 0.5, 13, 3000},
                      TheftCase{"ACreditNeverLowersABalanceAboveALoweredCap", 100, 3100, 3000, 0.5,
                                13, 3100}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SettleRobberyTest, TheDaysFiguresStopAt32767) {
  // 32767 is the largest 16-bit signed value. The figures start at the limit or just below it:
  // 32766 + 3 and 32760 + 25 would both pass it and must stop there instead of wrapping to a
  // negative number.
  config_value(CV_TOTAL_CRIMES_TODAY) = 32767;
  config_value(CV_COPS_KILLED_TODAY) = 32766;
  config_value(CV_TIME_STOLEN_TODAY) = 32760;
  config_value(CV_ARRESTS_TODAY) = 32767;
  script_random_fractions({0.9999});  // 25 minutes
  settle_robbery(fought(5, 6, OUTCOME_NONE, 3, 0));
  EXPECT_EQ(config_value(CV_TOTAL_CRIMES_TODAY), 32767);
  EXPECT_EQ(config_value(CV_COPS_KILLED_TODAY), 32767);
  EXPECT_EQ(config_value(CV_TIME_STOLEN_TODAY), 32767);
  load_slot(env, 2, MARY);
  // Arrests need a settlement of their own, because the theft above does not touch that figure.
  settle_robbery(fought(1, 1, OUTCOME_ARRESTED));
  EXPECT_EQ(config_value(CV_ARRESTS_TODAY), 32767);
}

TEST_F(SettleRobberyTest, NoticesAreWrittenExactlyAsTheLogHoldsThem) {
  // All three cells are taken, so the arrest pushes out the prisoner of cell 3, record 5, and
  // there are two notices to compare.
  game.jail_cells(1) = {3, 2, 0};
  game.jail_cells(2) = {4, 2, 0};
  game.jail_cells(3) = {5, 1, 2};
  settle_robbery(fought(5, 3, OUTCOME_ARRESTED, 1, 0));
  const std::vector<std::string> notices = log_records(env);
  ASSERT_EQ(notices.size(), 2u);
  // The released prisoner's notice comes before the victim's. The blank at which a text wraps
  // stays at the end of its first line.
  EXPECT_EQ(notices[0],
            notice_bytes(5, {"You were released from jail due to overcrowded ", "conditions."}));
  EXPECT_EQ(notices[1], notice_bytes(MARY, {"JOHN was arrested for attempted robbery upon ",
                                            "you. 1 cops and 0 booby traps were lost."}));

  // Without the old log, the next notice is the only record in it.
  env.files.files.erase(LOG_FILE_NAME);
  // Releasing the prisoner reused slot 2, so MARY has to be loaded again before she can be robbed
  // a second time.
  load_slot(env, 2, MARY);
  script_random_fractions({0.5});
  settle_robbery(fought(0, 1, OUTCOME_NONE));
  ASSERT_EQ(log_records(env).size(), 1u);
  EXPECT_EQ(log_records(env)[0],
            notice_bytes(MARY, {"Someone stold 13 minutes from your account. 0 ",
                                "cops and 0 booby traps were also lost."}));
}

// The victim's record cannot be written (a file-size limit, an I/O error):
// whatever the ending, nothing is stolen, nobody is jailed or wounded, no
// notice or figure is booked; the caller is told in one line.
TEST_F(SettleRobberyTest, AVictimWhoseRecordCannotBeWrittenLosesNothing) {
  // A theft, an arrest and a wounding. Since none of them may change anything, each pass starts
  // from the same state as the first.
  const Encounter endings[] = {fought(0, 1, OUTCOME_NONE), fought(5, 3, OUTCOME_ARRESTED, 1, 0),
                               fought(5, 3, OUTCOME_ESCAPED_WOUNDED, 0, 1)};
  for (const Encounter& encounter : endings) {
    // Taken before the failure is set up, so the comparison covers all the files: neither the
    // accounts nor the notice log may differ.
    const auto files = env.files.files;
    const std::string shared = encode_config();  // figures, jail, Great Orb
    // Each pass looks at its own output; the line of the pass before would otherwise be counted
    // too.
    env.console.written.clear();
    env.files.fail_writes_to(ACCOUNT_FILE_NAME);
    script_random_fractions({0.5});
    settle_robbery(encounter);
    env.files.stop_failing();
    EXPECT_EQ(env.files.files, files) << "outcome " << encounter.outcome;
    EXPECT_EQ(encode_config(), shared) << "outcome " << encounter.outcome;
    EXPECT_EQ(user_slot(1).balance, 50);
    EXPECT_EQ(user_slot(1).robberies_today, 0);
    EXPECT_EQ(user_slot(1).in_jail, 0);
    EXPECT_EQ(user_slot(1).wounded, 0);
    // The slot in memory has to be put back as well as the file: the theft had 13 minutes to take
    // off this balance, and the arrest one cop to take off the 3.
    EXPECT_EQ(user_slot(2).balance, 100);
    EXPECT_EQ(user_slot(2).time_cops, 3);
    EXPECT_EQ(
        lines(),
        (std::vector<std::string>{RED + "The Robbery Could Not Be Recorded, Nothing Was Stolen."}))
        << "outcome " << encounter.outcome;
  }
}

// The cells before and after, listed from cell 1 to cell 3. An empty pair of braces is an empty
// cell.
struct JailCase {
  const char* name;
  std::vector<JailCell> before;
  std::vector<JailCell> after;
  int released;  // record number let out on probation, or 0
};

void PrintTo(const JailCase& c, std::ostream* os) {
  *os << c.name;
}

class ArrestCells : public SettleRobberyTest, public ::testing::WithParamInterface<JailCase> {};

TEST_P(ArrestCells, TheNewPrisonerTakesCellOneAndTheOthersMoveDown) {
  const JailCase& c = GetParam();
  // The cells count from 1, the vector from 0.
  for (std::size_t i = 0; i < 3; ++i) game.jail_cells(i + 1) = c.before[i];
  if (c.released) {
    UserRecord prisoner = stored_account(env, c.released);
    prisoner.in_jail = 1;
    // A balance unlike MARY's 100, so that the check after the release can tell his own record
    // from hers written in its place.
    prisoner.balance = 7;
    // The record is put straight into the file, where record n starts at (n - 1) x
    // ACCOUNT_RECORD_SIZE. His slot is not loaded, so the settlement has to fetch him itself.
    env.files.files[ACCOUNT_FILE_NAME].replace(
        static_cast<std::size_t>(c.released - 1) * ACCOUNT_RECORD_SIZE, ACCOUNT_RECORD_SIZE,
        encode_user_record(prisoner));
  }
  // The two cops killed appear twice: as the cop_kills of the new cell and as the loss that leaves
  // MARY with 1 of her 3.
  settle_robbery(fought(4, 2, OUTCOME_ARRESTED, 2, 0));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(game.jail_cells(i + 1).prisoner, c.after[i].prisoner) << "cell " << i + 1;
    EXPECT_EQ(game.jail_cells(i + 1).victim, c.after[i].victim) << "cell " << i + 1;
    EXPECT_EQ(game.jail_cells(i + 1).cop_kills, c.after[i].cop_kills) << "cell " << i + 1;
  }
  // A release adds a notice for the prisoner, written ahead of the victim's.
  EXPECT_EQ(log_records(env).size(), c.released ? 2u : 1u);
  if (c.released) {
    const UserRecord released = stored_account(env, c.released);
    EXPECT_EQ(released.in_jail, 0);
    // Being pushed out is no pardon: he leaves jail on probation.
    EXPECT_EQ(released.paroled, 1);
    EXPECT_EQ(released.balance, 7);
    EXPECT_EQ(decode_log_record(log_records(env)[0]).owner, c.released);
  }
  // The victim's record is written before slot 2 is reused.
  EXPECT_EQ(stored_account(env, MARY).time_cops, 1);
}

// Somebody is released only when cell 3 was taken. With two cells full, both prisoners move down
// one and the last cell absorbs the shift.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArrestCells,
    ::testing::Values(
        JailCase{"Empty", {{}, {}, {}}, {{JOHN, MARY, 2}, {}, {}}, 0},
        JailCase{"TwoFull", {{3, 4, 1}, {4, 3, 0}, {}}, {{JOHN, MARY, 2}, {3, 4, 1}, {4, 3, 0}}, 0},
        JailCase{"ThreeFull",
                 {{3, 4, 1}, {4, 3, 0}, {5, 2, 3}},
                 {{JOHN, MARY, 2}, {3, 4, 1}, {4, 3, 0}},
                 5}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The prisoner of cell 3 whose record cannot be read (a disk error) is not
// released: the slot holds the victim, and writing it back as the prisoner
// would put MARY's fields over his account. He stays in jail as his record
// says, gets no notice, and the sysop's log names the record.
TEST_F(SettleRobberyTest, APrisonerWhoseRecordCannotBeReadIsNotReleased) {
  game.jail_cells(1) = {3, 4, 1};
  game.jail_cells(2) = {4, 3, 0};
  game.jail_cells(3) = {5, 2, 3};
  UserRecord prisoner = stored_account(env, 5);
  prisoner.in_jail = 1;
  prisoner.balance = 7;
  env.files.files[ACCOUNT_FILE_NAME].replace(4 * ACCOUNT_RECORD_SIZE, ACCOUNT_RECORD_SIZE,
                                             encode_user_record(prisoner));
  // Only the bytes of record 5 fail, starting at 4 x ACCOUNT_RECORD_SIZE, so the rest of the
  // settlement can go through.
  env.files.fail_reads_at(ACCOUNT_FILE_NAME, 4 * ACCOUNT_RECORD_SIZE, ACCOUNT_RECORD_SIZE);
  settle_robbery(fought(4, 2, OUTCOME_ARRESTED, 2, 0));
  // The whole record is compared, so he must still be in jail with his 7 minutes and carry none of
  // MARY's fields.
  EXPECT_EQ(stored_account(env, 5), prisoner);
  EXPECT_EQ(stored_account(env, MARY).time_cops, 1);
  EXPECT_EQ(user_slot(1).in_jail, 1);
  EXPECT_EQ(game.jail_cells(1).prisoner, JOHN);
  // The cells move down all the same: SUE, who was in cell 2, now has cell 3, and record 5 is in
  // no cell although his own record still says in_jail.
  EXPECT_EQ(game.jail_cells(3).prisoner, 4);
  ASSERT_EQ(log_records(env).size(), 1u);  // MARY's notice alone
  EXPECT_EQ(decode_log_record(log_records(env)[0]).owner, MARY);
  EXPECT_NE(env.files.files["ZELMSYS.LOG"].find(
                "ZLMRUSER.DAT: record 5 could not be read: Input/output error."),
            std::string::npos)
      << env.files.files["ZELMSYS.LOG"];
}

struct OrbCase {
  const char* name;
  int stolen;
  int cops_killed;
  int traps_disarmed;
  std::vector<int> minutes_after;  // minutes_lost of rows 1-3 afterwards
  // Also decides whether the victim, date and losses of a row are checked; with 0 only the minutes
  // are compared.
  int new_row;                     // where the robbery went, 0 = nowhere
};

void PrintTo(const OrbCase& c, std::ostream* os) {
  *os << c.name;
}

class GreatOrbRobberies : public SettleRobberyTest,
                          public ::testing::WithParamInterface<OrbCase> {};

TEST_P(GreatOrbRobberies, EnterAboveTheFirstSmallerRow) {
  const OrbCase& c = GetParam();
  // Worth 50, 30 and 30 at a cop cost of 5 and a trap cost of 15.
  game.great_orb.robberies(1) = {3, {}, 50, 0, 0};
  game.great_orb.robberies(2) = {4, {}, 25, 1, 0};
  game.great_orb.robberies(3) = {5, {}, 15, 0, 1};
  // Called directly and not through a settlement, so that the minutes can be chosen freely, beyond
  // the 25 that MARY's balance would allow.
  update_great_orb_robberies(MARY, c.stolen, c.cops_killed, c.traps_disarmed);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(game.great_orb.robberies(i + 1).minutes_lost, c.minutes_after[i]) << "row " << i + 1;
  if (c.new_row) {
    const GreatOrbRobbery& row = game.great_orb.robberies(static_cast<std::size_t>(c.new_row));
    EXPECT_EQ(row.victim, MARY);
    // The date is not passed in; the update supplies it itself.
    EXPECT_EQ(row.date.full(), "03-15-1996");
    EXPECT_EQ(row.cops_lost, c.cops_killed);
    EXPECT_EQ(row.traps_lost, c.traps_disarmed);
  }
}

// Rows rank by worth, which is minutes + 5 per cop + 15 per trap, and a newcomer must be worth
// more than a row to go above it. So 30 stays below both rows of 30, and 50 goes under the first.
// One minute with 1 cop and 2 traps is worth 1 + 5 + 30 = 36 and takes row 2. The rows below move
// down and the last drops out.
INSTANTIATE_TEST_SUITE_P(
    Cases, GreatOrbRobberies,
    ::testing::Values(OrbCase{"WorthThirtyStaysOut", 30, 0, 0, {50, 25, 15}, 0},
                      OrbCase{"WorthThirtyOneBecomesRowTwo", 31, 0, 0, {50, 31, 25}, 2},
                      OrbCase{"CopsAndTrapsCountAtTheirCost", 1, 1, 2, {50, 1, 25}, 2},
                      OrbCase{"EqualToTheFirstGoesBelowIt", 50, 0, 0, {50, 50, 25}, 2},
                      OrbCase{"AboveTheFirstLeadsTheTable", 51, 0, 0, {51, 50, 25}, 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SettleRobberyTest, ATheftFillsAnEmptyOrbRow) {
  script_random_fractions({0.5});
  settle_robbery(fought(0, 1, OUTCOME_NONE));
  EXPECT_EQ(game.great_orb.robberies(1).victim, MARY);
  EXPECT_EQ(game.great_orb.robberies(1).minutes_lost, 13);
  // One theft fills one row; a victim of 0 marks a row as empty.
  EXPECT_EQ(game.great_orb.robberies(2).victim, 0);
}

TEST_F(SettleRobberyTest, OnlyATheftEntersTheOrb) {
  // The two cops killed would be worth 10 and enough for an empty row, so it is the ending that
  // keeps this robbery out.
  settle_robbery(fought(2, 3, OUTCOME_ESCAPED_WOUNDED, 2, 0));
  EXPECT_EQ(game.great_orb.robberies(1).victim, 0);
}

}  // namespace
