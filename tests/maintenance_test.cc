// Daily maintenance through the MAINT command and the first door run of a
// day: each fee and release case checked to the byte in the account record
// and its notice, what the pass leaves alone, the in-use marker it shares
// with door runs, and a crash after every single file operation followed by
// a fresh start, which must charge every account exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/event_log.h"
#include "data/game_state.h"
#include "maintenance/daily_maintenance.h"
#include "startup/startup.h"
#include "tests/fakes/fake_env.h"
#include "tests/harness/test_names.h"

namespace {

constexpr const char* TODAY = "03-15-1996";  // the fake clock's date

std::string le(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

std::string pad(const std::string& text, std::size_t width) {
  return text + std::string(width - text.size(), ' ');
}

UserRecord account(const std::string& name, int balance, int cops) {
  UserRecord record;
  record.name.set(name);
  record.balance = static_cast<int16_t>(balance);
  record.time_cops = static_cast<int16_t>(cops);
  return record;
}

// The notice texts of one owner, each record's lines joined again.
std::vector<std::string> notices_of(const std::string& log, int owner) {
  std::vector<std::string> texts;
  for (std::size_t at = 0; at + LOG_RECORD_SIZE <= log.size(); at += LOG_RECORD_SIZE) {
    const LogRecord record = decode_log_record(std::string_view(log).substr(at, LOG_RECORD_SIZE));
    if (record.owner != owner) continue;
    std::string text;
    for (const auto& line : record.text)
      if (!line.trimmed().empty()) text += (text.empty() ? "" : " ") + line.trimmed();
    texts.push_back(text);
  }
  return texts;
}

class MaintenanceTest : public ::testing::Test {
 protected:
  // Default settings maintained yesterday, with the day's statistics, a
  // jackpot, a prisoner and a Great Orb row that the pass must not touch.
  void write_settings(int daily_fee, int account_count) {
    reset_game_state();
    set_default_config();
    game.drop_file_path.set("DROP.DAT");
    config_value(CV_TIME_COP_DAILY_FEE) = static_cast<int16_t>(daily_fee);
    config_value(CV_ACCOUNT_COUNT) = static_cast<int16_t>(account_count);
    for (int index = CV_TOTAL_CRIMES_TODAY; index <= CV_PAYOUTS_TODAY; ++index)
      config_value(index) = static_cast<int16_t>(index);
    config_value(CV_CURRENT_JACKPOT) = 777;
    game.jail_cells(1) = {2, 1, 1};
    game.great_orb.wins(1).winner = 1;
    game.great_orb.wins(1).minutes = 300;
    game.last_maintenance_date.set("03-14-1996");
    files()[CONFIG_FILE_NAME] = encode_config();
    reset_game_state();
  }
  void write_accounts(const std::vector<UserRecord>& accounts) {
    std::string bytes;
    for (const UserRecord& record : accounts) bytes += encode_user_record(record);
    files()[ACCOUNT_FILE_NAME] = bytes;
  }
  UserRecord account_on_disk(int number) {
    return decode_user_record(std::string_view(files()[ACCOUNT_FILE_NAME])
                                  .substr(static_cast<std::size_t>(number - 1) * 58, 58));
  }
  std::map<std::string, std::string>& files() { return env.files.files; }
  void expect_every_kill_settles(bool system_crash);

  FakeEnv env;
};

struct FeeCase {
  const char* name;
  int daily_fee;
  int cops, balance;
  int cops_after, balance_after;
  const char* notice;
};

void PrintTo(const FeeCase& c, std::ostream* os) {
  *os << c.name;
}

class FeeAndRelease : public MaintenanceTest, public ::testing::WithParamInterface<FeeCase> {};

TEST_P(FeeAndRelease, AccountAndNoticeAreExact) {
  const FeeCase& c = GetParam();
  write_settings(c.daily_fee, 1);
  UserRecord before = account("JOHN DOE", c.balance, c.cops);
  before.booby_traps = 4;
  before.robberies_today = 2;
  before.withdrawn_today = 30;
  write_accounts({before});
  ASSERT_EQ(run_program("MAINT"), 0);

  UserRecord expected = account("JOHN DOE", c.balance_after, c.cops_after);
  expected.booby_traps = 4;
  EXPECT_EQ(files()[ACCOUNT_FILE_NAME], encode_user_record(expected));
  EXPECT_EQ(notices_of(files()[LOG_FILE_NAME], 1), std::vector<std::string>{c.notice});
  EXPECT_EQ(files()[LOG_FILE_NAME].size(), static_cast<std::size_t>(LOG_RECORD_SIZE));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeeAndRelease,
    ::testing::Values(
        FeeCase{"FiveCopsFeeThreeBalanceTen", 3, 5, 10, 3, 1,
                "A Cop daily fee of 9 was deducted from your account. Unfortunately, 2 cops "
                "were released due to lack of funds."},
        FeeCase{"FiftyCopsFeeOneBalanceTwenty", 1, 50, 20, 20, 0,
                "A Cop daily fee of 20 was deducted from your account. Unfortunately, 30 cops "
                "were released due to lack of funds."},
        // -11 after the fee: 1.1 + 0.9f stays just below 2, one cop goes.
        FeeCase{"LeftAtMinusElevenReleasesOne", 10, 2, 9, 1, -1,
                "A Cop daily fee of 10 was deducted from your account. Unfortunately, 1 cops "
                "were released due to lack of funds."},
        FeeCase{"MinusOneWithNoCopsStays", 10, 0, -1, 0, -1,
                "A Cop daily fee of 0 was deducted from your account. Unfortunately, 0 cops "
                "were released due to lack of funds."},
        FeeCase{"NoCopsKeepTheBalance", 1, 0, 7, 0, 7,
                "A Cop daily fee of 0 was deducted from your account."},
        FeeCase{"NoFeeAndANegativeBalanceReleasesNothing", 0, 4, -5, 4, -5,
                "A Cop daily fee of 0 was deducted from your account."},
        FeeCase{"NegativeCopsOfADamagedRecordCostNothing", 5, -3, 10, -3, 10,
                "A Cop daily fee of 0 was deducted from your account."},
        // The release formula asks for 2 cops from an account holding 1.
        FeeCase{"NeverMoreCopsThanHeld", 10, 1, -11, 0, -11,
                "A Cop daily fee of 0 was deducted from your account. Unfortunately, 1 cops "
                "were released due to lack of funds."}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(MaintenanceTest, TheNoticeRecordIsByteExact) {
  write_settings(3, 1);
  write_accounts({account("JOHN DOE", 10, 5)});
  run_program("MAINT");
  const std::string expected =
      le(1) + le(0) + TODAY + "12:00" + pad("A Cop daily fee of 9 was deducted from your ", 48) +
      pad("account. Unfortunately, 2 cops were released ", 48) + pad("due to lack of funds.", 48);
  EXPECT_EQ(files()[LOG_FILE_NAME], expected);
}

TEST_F(MaintenanceTest, AnAccountInJailStaysThereAndLosesItsDailyFlags) {
  write_settings(1, 1);
  UserRecord prisoner = account("JOHN DOE", 100, 2);
  prisoner.in_jail = 1;
  prisoner.paroled = 1;
  prisoner.wounded = 1;
  write_accounts({prisoner});
  run_program("MAINT");
  UserRecord expected = account("JOHN DOE", 98, 2);
  expected.in_jail = 1;
  EXPECT_EQ(account_on_disk(1), expected);
}

TEST_F(MaintenanceTest, StatisticsAndDateResetTheRestOfTheSettingsKept) {
  write_settings(1, 0);
  const std::string before = files()[CONFIG_FILE_NAME];
  write_accounts({account("BEHIND THE COUNT", 50, 5)});
  const std::string accounts = files()[ACCOUNT_FILE_NAME];
  run_program("MAINT");

  // account_count 0: no account is charged and no notice written.
  EXPECT_EQ(files()[ACCOUNT_FILE_NAME], accounts);
  EXPECT_EQ(files()[LOG_FILE_NAME], "");
  std::string expected = before;
  expected.replace(130, 12, std::string(12, '\0'));  // ConfigValues 45-50
  expected.replace(144, 10, TODAY);
  EXPECT_EQ(files()[CONFIG_FILE_NAME], expected);
  EXPECT_EQ(env.console.written,
            "Daily maintenance run. Standby...\r\n"
            "Dumping old and used log messages...\r\n"
            "Resetting users data...\r\n"
            "Resetting Today's Stats...\r\n"
            "Done!\r\n\x1b[2J");
}

// "Done!" stays a second for whoever watches; started with no terminal at
// all, as cron starts it, MAINT ends at once.
TEST_F(MaintenanceTest, DoneStaysASecondOnlyWhereAScreenShowsIt) {
  for (const bool screen : {true, false}) {
    write_settings(1, 0);
    env.console.has_screen = screen;
    const double waited_before = env.clock.total_waited;
    run_program("MAINT");
    EXPECT_EQ(env.clock.total_waited - waited_before >= 1, screen) << screen;
    EXPECT_EQ(files()[CONFIG_FILE_NAME].substr(144, 10), TODAY) << screen;
  }
}

TEST_F(MaintenanceTest, ASecondRunTheSameDayShowsAndChangesNothing) {
  write_settings(1, 2);
  write_accounts({account("A", 10, 3), account("B", 0, 1)});
  run_program("MAINT");
  const auto after_first = files();
  env.console.written.clear();
  run_program("MAINT");
  EXPECT_EQ(without_sysop_log(files()), without_sysop_log(after_first));
  EXPECT_EQ(env.console.written, "");
  EXPECT_NE(files()["ZELMSYS.LOG"].find(" MAINT end=not_due "), std::string::npos);
}

// A count above the records the file holds (a damaged or restored file):
// the missing records read as blank accounts and are written out whole.
TEST_F(MaintenanceTest, AnAccountFileShorterThanTheCountGrowsToHoldIt) {
  write_settings(1, 3);
  write_accounts({account("A", 10, 2)});
  files()[ACCOUNT_FILE_NAME] += std::string(20, 'x');  // a torn second record
  run_program("MAINT");
  ASSERT_EQ(files()[ACCOUNT_FILE_NAME].size(), 3u * 58);
  EXPECT_EQ(account_on_disk(1).balance, 8);
  EXPECT_EQ(account_on_disk(3).balance, 0);
  EXPECT_EQ(notices_of(files()[LOG_FILE_NAME], 3).size(), 1u);
}

TEST_F(MaintenanceTest, ThePurgeRunsBeforeTheDaysNoticesAreWritten) {
  write_settings(1, 1);
  write_accounts({account("A", 10, 0)});
  LogRecord kept = new_log_record("kept", 1);
  LogRecord seen = new_log_record("seen today", 1);
  seen.seen = 1;
  LogRecord old = new_log_record("old", 1);
  old.date.set("01-01-1996");
  files()[LOG_FILE_NAME] =
      encode_log_record(kept) + encode_log_record(seen) + encode_log_record(old);
  run_program("MAINT");
  EXPECT_EQ(
      notices_of(files()[LOG_FILE_NAME], 1),
      (std::vector<std::string>{"kept", "A Cop daily fee of 0 was deducted from your account."}));
}

// The day of one account as the rules say it, written apart from the pass:
// the fee for every cop, and when the balance goes below 0, as many cops
// released as it takes to pay for the rest (the shortfall divided by the
// fee, rounded up), their fees given back; the daily fields cleared. The
// account's notice is returned.
std::string model_day(UserRecord& record, int fee) {
  const int cops = std::max<int>(record.time_cops, 0);
  int balance = record.balance - cops * fee;
  int released = 0;
  if (balance < 0 && fee > 0) released = std::min(cops, (-balance + fee - 1) / fee);
  balance += released * fee;
  const auto figure = [](int n) { return (n >= 0 ? " " : "") + std::to_string(n); };
  std::string notice =
      "A Cop daily fee of" + figure((cops - released) * fee) + " was deducted from your account.";
  if (record.balance - cops * fee < 0 && fee > 0)
    notice += " Unfortunately," + figure(released) + " cops were released due to lack of funds.";
  record.balance = static_cast<int16_t>(balance);
  record.time_cops = static_cast<int16_t>(record.time_cops - released);
  record.robberies_today = record.paroled = record.wounded = record.withdrawn_today = 0;
  return notice;
}

// Files several times the pass's blocks and buffers, whose records straddle
// the buffers' seams, a torn notice at the log's end and accounts behind the
// count: the result is byte for byte what the rules make of the whole files
// at once (the purge of the whole log, then each account charged in turn),
// told by a model of them written apart from the pass.
TEST_F(MaintenanceTest, FilesBiggerThanTheBuffersComeOutAsWholeFilesWould) {
  constexpr int RECORDS = 20000;
  constexpr int COUNT = 19990;
  write_settings(3, COUNT);
  std::vector<UserRecord> accounts;
  for (int n = 1; n <= RECORDS; ++n)
    accounts.push_back(account("CALLER " + std::to_string(n), n % 400 - 50, n % 60));
  write_accounts(accounts);
  // Today's notices and those of two weeks ago stay; a month and a day
  // ago is too old, and so is last year's.
  const char* dates[] = {TODAY, "02-16-1996", "03-01-1996", "12-30-1995"};
  const bool date_kept[] = {true, false, true, false};
  std::string log;
  std::string expected_log;
  for (int n = 0; n < 12000; ++n) {
    LogRecord notice = new_log_record("Notice " + std::to_string(n), 1 + n % COUNT);
    notice.seen = static_cast<int16_t>(n % 5 == 0);
    notice.date.set(dates[n % 4]);
    log += encode_log_record(notice);
    if (!notice.seen && date_kept[n % 4]) expected_log += encode_log_record(notice);
  }
  log += std::string(50, 'x');
  files()[LOG_FILE_NAME] = log;

  std::string expected_accounts;
  for (int t = 1; t <= RECORDS; ++t) {
    UserRecord record = accounts[static_cast<std::size_t>(t - 1)];
    if (t <= COUNT) expected_log += encode_log_record(new_log_record(model_day(record, 3), t));
    expected_accounts += encode_user_record(record);
  }
  ASSERT_GT(expected_log.size(), 2u << 20);
  run_program("MAINT");
  EXPECT_TRUE(files()[ACCOUNT_FILE_NAME] == expected_accounts);
  EXPECT_TRUE(files()[LOG_FILE_NAME] == expected_log);
}

TEST_F(MaintenanceTest, TheFirstDoorRunOfTheDayMaintainsBeforeLoadingItsCaller) {
  write_settings(2, 1);
  write_accounts({account("JOHN DOE", 10, 3)});
  std::string drop;
  for (int line = 1; line <= 34; ++line) {
    const std::map<int, std::string> lines = {{2, "JOHN DOE"}, {5, "1"},   {6, "1"}, {7, "60"},
                                              {10, "TRUE"},    {11, "10"}, {16, "0"}};
    drop += (lines.count(line) ? lines.at(line) : "") + "\r\n";
  }
  files()["DROP.DAT"] = drop;
  env.line.arrive("q", 5);
  run_program("RUN");
  EXPECT_EQ(account_on_disk(1), account("JOHN DOE", 4, 3));
  reset_game_state();
  decode_config(files()[CONFIG_FILE_NAME]);
  EXPECT_EQ(game.last_maintenance_date.full(), TODAY);
  EXPECT_EQ(config_value(CV_TOTAL_CRIMES_TODAY), 0);
  EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), 777);
  EXPECT_NE(env.line.sent.find("Daily maintenance run. Standby...\r\n"), std::string::npos);
}

TEST_F(MaintenanceTest, MaintWhileACallerIsInsideChangesNothing) {
  write_settings(1, 1);
  write_accounts({account("A", 10, 3)});
  files()["ZELMORIN.USE"] = "";
  env.files.live_markers.insert("ZELMORIN.USE");
  const auto before = files();
  run_program("MAINT");
  EXPECT_EQ(without_sysop_log(files()), before);
  EXPECT_EQ(env.console.written,
            "A caller is inside the door on another node; maintenance was not run.\r\n");
  const std::string& log = files()["ZELMSYS.LOG"];
  EXPECT_NE(
      log.find(" MAINT A caller is inside the door on another node; maintenance was not run.\n"),
      std::string::npos);
  EXPECT_NE(log.find(" MAINT end=refused "), std::string::npos);
}

TEST_F(MaintenanceTest, AMarkerLeftByADeadProcessIsTakenOver) {
  write_settings(1, 1);
  write_accounts({account("A", 10, 3)});
  files()["ZELMORIN.USE"] = "";
  run_program("MAINT");
  EXPECT_EQ(account_on_disk(1), account("A", 7, 3));
  EXPECT_FALSE(env.files.readable("ZELMORIN.USE"));
  EXPECT_EQ(env.console.written.rfind(
                "ZELMORIN.USE was left behind by a run that has ended; taking it over.\r\n", 0),
            0u);
}

// Only an existing marker means another node; any other failure to create
// it is reported with the system's reason, for RUN and MAINT alike.
TEST_F(MaintenanceTest, AMarkerThatCannotBeCreatedIsReportedWithItsReason) {
  for (const char* command : {"MAINT", "RUN"}) {
    write_settings(1, 1);
    write_accounts({account("A", 10, 3)});
    files()["DROP.DAT"] = "\r\nA\r\n\r\n\r\n0\r\n0\r\n60\r\n\r\n\r\nTRUE\r\n";
    env.files.marker_failure = "Read-only file system";
    env.console.written.clear();
    env.line.sent.clear();
    files().erase("ZELMSYS.LOG");
    const auto before = files();
    run_program(command);
    EXPECT_EQ(without_sysop_log(files()), before) << command;
    EXPECT_NE(
        files()["ZELMSYS.LOG"].find(std::string(" ") + command +
                                    " ZELMORIN.USE could not be created: Read-only file system.\n"),
        std::string::npos)
        << command;
    EXPECT_NE(env.console.written.find("ZELMORIN.USE could not be created: Read-only file system."),
              std::string::npos)
        << command;
    EXPECT_EQ(env.console.written.find("in use on another node"), std::string::npos) << command;
  }
}

// A kill after the N-th file operation of MAINT, for every N, then a fresh
// start: whatever the kill left, the next start ends with every account
// charged exactly once, each notice written once, and nothing left over.
// With `system_crash` the whole system goes down with the process, so
// whatever was written but not yet flushed is lost too.
void MaintenanceTest::expect_every_kill_settles(bool system_crash) {
  write_settings(2, 3);
  write_accounts({account("A", 10, 3), account("B", 1, 4), account("C", 0, 0)});
  LogRecord old_notice = new_log_record("read yesterday", 2);
  old_notice.seen = 1;
  files()[LOG_FILE_NAME] = encode_log_record(old_notice);
  const auto original = files();
  const int before = env.files.mutations;
  run_program("MAINT");
  const int operations = env.files.mutations - before;
  const auto maintained = files();

  for (int n = 0; n <= operations; ++n) {
    files() = original;
    env.files.crash_after(n);
    run_program("MAINT");
    if (system_crash) env.files.lose_unsynced();
    env.files.restart();
    for (const char* name : {ACCOUNT_FILE_NAME, LOG_FILE_NAME, CONFIG_FILE_NAME}) {
      const std::string& now = files()[name];
      EXPECT_TRUE(now == original.at(name) || now == maintained.at(name) ||
                  files().count("ZELMOR.CMT"))
          << name << " is neither old nor new without a commit, killed after " << n;
    }
    run_program("MAINT");
    EXPECT_EQ(without_sysop_log(files()), without_sysop_log(maintained))
        << "killed after operation " << n;
  }
}

TEST_F(MaintenanceTest, AKillAnywhereThenAFreshStartChargesEveryAccountOnce) {
  expect_every_kill_settles(false);
}

TEST_F(MaintenanceTest, ASystemCrashAnywhereThenAFreshStartChargesEveryAccountOnce) {
  expect_every_kill_settles(true);
}

}  // namespace
