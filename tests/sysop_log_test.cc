// The sysop's log in-process: the layout of its lines, every message for the
// sysop reaching it (and the console's way to standard error), the run line
// of whole door runs and MAINT with what they moved, and the local screen
// that keeps a message which ended a run.
#include "data/sysop_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/game_state.h"
#include "startup/startup.h"
#include "terminal/output.h"
#include "tests/fakes/fake_env.h"
#include "tests/harness/door_setup.h"

namespace {

constexpr const char* DROP = "DORINFO.DAT";
constexpr const char* LOG = "ZELMSYS.LOG";

// Builds a drop file of 34 lines, most of them empty. The indexes count from 0: the caller's name
// is the second line and his minutes the seventh. The "1" at indexes 4 and 5 stands for a remote
// caller; a local log-on has "0" in both.
std::string drop_file(const std::string& name, const std::string& minutes = "60") {
  std::vector<std::string> lines(34);
  lines[1] = name;
  lines[4] = "1";
  lines[5] = "1";
  lines[6] = minutes;
  lines[9] = "TRUE";
  lines[10] = "100";
  lines[15] = "0";
  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  return content;
}

using harness::account_record;

// A line without its date and time, which the test checks on its own.
std::string unstamped(const std::string& line) {
  // The stamp takes 20 characters: ten for the date and a blank, eight for the time and a blank.
  // The colons of the time therefore stand at offsets 13 and 16.
  EXPECT_GE(line.size(), 20u);
  EXPECT_EQ(line.substr(0, 11), "1996-03-15 ") << line;
  EXPECT_EQ(line[13], ':') << line;
  EXPECT_EQ(line[16], ':') << line;
  // A failed EXPECT does not stop the function, and substr throws when its start lies past the
  // end, so a short line is returned whole.
  return line.size() < 20 ? line : line.substr(20);
}

// A line end closes a line and does not open another: "a\n" gives one line, "a\nb" gives two. An
// unfinished last line is kept, which the test of a cut-off log relies on.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // When no line end is left, end is npos and the length is huge; substr cuts it to what
    // remains.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// ---- The line.

struct LineCase {
  const char* what;
  int node;
  const char* command;
  // The clock's form, month-day-year; the log turns it round to year-month-day.
  const char* date;
  // A std::string, not a pointer like its neighbours, because one case holds a zero byte in the
  // middle of its text.
  std::string text;
  const char* expected;
};

// GoogleTest finds this by argument lookup and shows the case's name in a failure in place of the
// raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.what;
}

class SysopLogLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(SysopLogLine, StampsTheTextOnOneLine) {
  const LineCase& c = GetParam();
  FakeEnv env;
  env.clock.date = c.date;
  // 75600 + 240 + 5 = 75845 seconds after midnight, which the log must show as 21:04:05.
  env.clock.now = 21 * 3600 + 4 * 60 + 5;
  game.run.node = c.node;
  game.run.command = c.command;
  EXPECT_EQ(sysop_log_line(c.text), c.expected);
}

// Each ASCII control byte becomes one "?", so ESC [2J leaves a harmless "?[2J". The two bytes C2
// 9B are one character and give one "?", not two. The explicit length 10 carries the zero byte
// into the string, and the split literals stop a hex escape from swallowing the "2" or "0" that
// follows it.
INSTANTIATE_TEST_SUITE_P(
    Layout, SysopLogLine,
    ::testing::Values(
        LineCase{"node and word", 2, "RUN", "12-24-2026", "ZELMOR.CFG file not found.",
                 "2026-12-24 21:04:05 node=2 RUN ZELMOR.CFG file not found.\n"},
        LineCase{"no node", 0, "MAINT", "01-02-1996", "x", "1996-01-02 21:04:05 node=- MAINT x\n"},
        LineCase{"control characters", 7, "RUN", "12-24-2026",
                 std::string("A\nB\r\x1b[2J\x7f\0", 10) + "C",
                 "2026-12-24 21:04:05 node=7 RUN A?B??[2J??C\n"},
        // 0x9b is a CSI to many terminals, alone or as U+009B in UTF-8;
        // the bytes of other characters, UTF-8 or code page 437, stay.
        LineCase{"C1 controls", 3, "RUN", "12-24-2026",
                 "A\x9b"
                 "2J\xc2\x9b"
                 "0m\xc3\xa9\xe2\x94\x80\xe9",
                 "2026-12-24 21:04:05 node=3 RUN A?2J?0m\xc3\xa9\xe2\x94\x80\xe9\n"},
        LineCase{"a date of another shape kept", 1, "CONFIG", "1996/3/15", "x",
                 "1996/3/15 21:04:05 node=1 CONFIG x\n"}),
    [](const auto& case_info) {
      // GoogleTest accepts only letters, digits and underscores in a case name, so "node and word"
      // becomes "node_and_word". Two cases whose names become equal this way would clash.
      std::string name = case_info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(RunLine, GivesEveryFigureInItsPlace) {
  FakeEnv env;
  game.run.end = RunEnd::carrier;
  // Slot 1 holds the caller, and a record number other than 0 says that he has been found in the
  // account file.
  user_slot(1).record_number = 3;
  // The line puts the name in double quotes, so those inside it must come out as single ones or
  // the field would seem to end early.
  user_slot(1).name.set("JOHN \"THE\" DOE");
  game.run.time_budget_at_entry = 3600;
  // The time figure is the budget now less the budget at entry, in seconds: 3180 - 3600 = -420.
  game.run.time_budget = 3600 - 420;
  // Thirteen different values, so that two figures printed in each other's place cannot go
  // unnoticed.
  game.run.tally = RunTally{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  EXPECT_EQ(run_line_text(),
            "end=carrier caller=\"JOHN 'THE' DOE\" time=-420 deposited=1 withdrawn=2 "
            "transferred=3 bought=4 sold=5 robbery_fees=6 stolen=7 tickets=8 won=9 jail_fees=10 "
            "sandman_given=11 sandman_taken=12 day_fees=13");
  // The name is still set, yet the caller must show as "-": the record number decides. A gain
  // carries its sign, 3660 - 3600 = +60, and a run whose end was not set reads as refused.
  user_slot(1).record_number = 0;
  game.run.time_budget = 3660;
  game.run.end = RunEnd::none;
  EXPECT_EQ(run_line_text().substr(0, 36), "end=refused caller=- time=+60 deposi");
}

// ---- Every message for the sysop.

class SysopLogTest : public ::testing::Test {
 protected:
  // The settings are set first and encoded afterwards, because the run loads them from the file. A
  // test that changes a setting later has to encode them again. The maintenance date is today's,
  // so tests that want a day to maintain move it back to 03-14-1996.
  void SetUp() override {
    set_default_config();
    game.drop_file_path.set(DROP);
    config_value(CV_ACCOUNT_COUNT) = 2;
    game.last_maintenance_date.set(env.clock.date);
    env.files.files["ZELMOR.CFG"] = encode_config();
    // Two records, to match the account count set above.
    env.files.files[ACCOUNT_FILE_NAME] = account_record("JOHN", 100) + account_record("MARY", 50);
    env.files.files[DROP] = drop_file("JOHN");
  }

  // Keys at the sysop's keyboard, then the whole command.
  void run(const char* command, const std::string& keys = "q") {
    // The keys must be queued beforehand, since run_program comes back only when the command is
    // over.
    env.console.type(keys, 1);
    run_program(command);
  }

  // A log that was not written reads as no lines; the indexing then leaves an empty entry for it
  // in the fake's files.
  std::vector<std::string> log_lines() { return lines_of(env.files.files[LOG]); }

  // GoogleTest builds a new fixture for each test, so files, clock, line and console start afresh
  // every time.
  FakeEnv env;
};

struct MessageCase {
  const char* what;
  const char* command;
  // Called after SetUp and before the command, so it can take away or spoil what the fixture
  // prepared.
  std::function<void(FakeEnv&)> arrange;
  std::vector<std::string> messages;  // in the order they are logged
  const char* end;                    // the run line's end=, "" for none
  const char* keys = "q";
};

void PrintTo(const MessageCase& c, std::ostream* os) {
  *os << c.what;
}

// The fixture is already a Test, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second Test base.
class SysopMessage : public SysopLogTest, public ::testing::WithParamInterface<MessageCase> {};

// Each message is a line of its own, stamped with the command word, in the
// order shown; the run line comes last. The console is handed each one for
// standard error.
TEST_P(SysopMessage, ReachesTheLogAndTheWayToStandardError) {
  const MessageCase& c = GetParam();
  c.arrange(env);
  run(c.command, c.keys);
  const std::vector<std::string> lines = log_lines();
  const std::size_t runs = *c.end != '\0' ? 1 : 0;
  // An exact count, so a message logged twice or one too many fails as well. It has to be an
  // ASSERT because the loop below indexes the lines by it.
  ASSERT_EQ(lines.size(), c.messages.size() + runs) << env.files.files[LOG];
  for (std::size_t i = 0; i < c.messages.size(); ++i)
    EXPECT_EQ(unstamped(lines[i]), "node=- " + std::string(c.command) + " " + c.messages[i]);
  if (runs) {
    // Position 0 makes this a test of the line's beginning, and the blank after the end word keeps
    // a longer word from passing.
    EXPECT_EQ(
        unstamped(lines.back()).find(std::string("node=- ") + c.command + " end=" + c.end + " "),
        0u)
        << lines.back();
  }
  // The notices are the bare messages: no stamp, and no run line, which goes to the log alone.
  EXPECT_EQ(env.console.sysop_notices, c.messages);
}

// The marker of a run in progress. Its file alone means it was left behind and may be taken over;
// its name in live_markers as well means another node still holds it.
const std::string IN_USE = "ZELMORIN.USE";

// A refused door run still gets its run line: with the settings missing, two messages and
// "end=refused" make three lines. A failed save is reported but does not change how the caller
// left, so the end stays "quit". CONFIG has no run line, hence its empty end.
INSTANTIATE_TEST_SUITE_P(
    Messages, SysopMessage,
    ::testing::Values(
        MessageCase{"settings missing",
                    "RUN",
                    [](FakeEnv& env) { env.files.files.erase("ZELMOR.CFG"); },
                    {"ZELMOR.CFG file not found, terminating program.",
                     "Use the ZELMOR CONFIG command to create."},
                    "refused"},
        MessageCase{"settings damaged",
                    "RUN",
                    [](FakeEnv& env) { env.files.files["ZELMOR.CFG"] = std::string(100, 'x'); },
                    {"ZELMOR.CFG is damaged: 100 bytes, 268 expected.",
                     "Restore it from a backup; ZELMOR CONFIG will not replace it."},
                    "refused"},
        MessageCase{"drop file missing",
                    "RUN",
                    [](FakeEnv& env) { env.files.files.erase(DROP); },
                    {"DORINFO.DAT file not found. Terminating program."},
                    "refused"},
        MessageCase{"account file missing",
                    "RUN",
                    [](FakeEnv& env) { env.files.files.erase(ACCOUNT_FILE_NAME); },
                    {"User Data not found...Inform the sysop!"},
                    "refused"},
        MessageCase{"a node refused",
                    "RUN",
                    [](FakeEnv& env) {
                      env.files.files[IN_USE] = "";
                      env.files.live_markers.insert(IN_USE);
                    },
                    {"Sorry, program is currently in use on another node."},
                    "refused"},
        MessageCase{"a stale marker taken over",
                    "RUN",
                    [](FakeEnv& env) { env.files.files[IN_USE] = ""; },
                    {"ZELMORIN.USE was left behind by a run that has ended; taking it over."},
                    "quit"},
        MessageCase{"a marker that cannot be made",
                    "RUN",
                    [](FakeEnv& env) { env.files.marker_failure = "Read-only file system"; },
                    {"ZELMORIN.USE could not be created: Read-only file system."},
                    "refused"},
        MessageCase{"a failed save",
                    "RUN",
                    [](FakeEnv& env) { env.files.fail_writes_to("ZELMOR.CFG"); },
                    {"ZELMOR.CFG could not be saved; the file on disk is unchanged."},
                    "quit"},
        MessageCase{"the drop file not written back",
                    "RUN",
                    [](FakeEnv& env) { env.files.fail_writes_to(DROP); },
                    {"Could not write DORINFO.DAT: the BBS keeps the caller's old time."},
                    "quit"},
        MessageCase{"a lost carrier",
                    "RUN",
                    [](FakeEnv& env) { env.line.drop_carrier(10); },
                    {"Loss of Carrier has been detected. -Shutting Down."},
                    "carrier",
                    ""},
        MessageCase{"MAINT with a caller inside",
                    "MAINT",
                    [](FakeEnv& env) {
                      env.files.files[IN_USE] = "";
                      env.files.live_markers.insert(IN_USE);
                    },
                    {"A caller is inside the door on another node; maintenance was not run."},
                    "refused"},
        MessageCase{"MAINT that cannot save the day",
                    "MAINT",
                    [](FakeEnv& env) {
                      // Yesterday's date gives MAINT a day to do, and encoding it again puts that
                      // date in the file the run will load.
                      game.last_maintenance_date.set("03-14-1996");
                      env.files.files["ZELMOR.CFG"] = encode_config();
                      // One failed write to this file is enough to lose the whole day: the run
                      // must end as failed, not as maintained.
                      env.files.fail_writes_to("ZLMRUSER.NEW");
                    },
                    {"The day's maintenance could not be saved; it will run again."},
                    "failed"},
        MessageCase{"CONFIG without a terminal",
                    "CONFIG",
                    [](FakeEnv& env) { env.console.sysop_present = false; },
                    {"ZELMOR CONFIG needs the sysop's terminal; the data files are in place."},
                    ""}),
    [](const auto& case_info) {
      std::string name = case_info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// ---- The run line of whole runs.

// One run through every command that moves minutes with certainty: each
// figure of the run line is what the command moved, and together they
// account for the caller's balance and his call time.
TEST_F(SysopLogTest, TheRunLineCountsEveryMinuteTheRunMoved) {
  config_value(CV_SANDMAN_PERIOD) = 180;  // no visit in so short a run
  // SetUp has already written the settings, so the longer period must be encoded again to reach
  // the run.
  env.files.files["ZELMOR.CFG"] = encode_config();
  // In order: deposit 10, withdraw 3, transfer 5 to the account found by "mar" and confirm it,
  // then buy two time cops and a booby trap, sell one cop, buy a ticket with the number 1234 and
  // quit.
  run("RUN", "d10\rw3\rx5\rmar\ryhhtpb1234\rq");
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 1u) << env.files.files[LOG];
  const int cop = config_value(CV_TIME_COP_COST);
  const int trap = config_value(CV_BOOBY_TRAP_COST);
  // A cop never brings back more than he cost, so a higher resale value in the settings is cut to
  // the price.
  const int resale = std::min<int>(config_value(CV_TIME_COP_RESALE_VALUE), cop);
  const int ticket = config_value(CV_LOTTO_TICKET_COST);
  const std::string line = unstamped(lines[0]);
  // The deposit takes 10 minutes off the call and the withdrawal returns 3, so the call is 7
  // minutes or 420 seconds shorter. The transfer and the purchases are paid from the balance and
  // leave the call time alone.
  const std::string expected_start =
      "node=- RUN end=quit caller=\"JOHN\" time=-420 deposited=10 "
      "withdrawn=3 transferred=5 bought=" +
      std::to_string(2 * cop + trap) + " sold=" + std::to_string(resale) +
      " robbery_fees=0 stolen=0 tickets=" + std::to_string(ticket) + " won=";
  // Must stop the test on a mismatch, since the number read next is taken from right behind this
  // prefix.
  ASSERT_EQ(line.substr(0, expected_start.size()), expected_start);
  // The winnings are not known beforehand, so they are read from the line and checked through the
  // balance below. stoi stops at the blank after the number.
  const int won = std::stoi(line.substr(expected_start.size()));
  EXPECT_EQ(line.substr(line.find(" jail_fees=")),
            " jail_fees=0 sandman_given=0 sandman_taken=0 day_fees=0");
  // John's is the first record, the first 58 bytes of the file.
  const UserRecord john = decode_user_record(env.files.files[ACCOUNT_FILE_NAME].substr(0, 58));
  // Before the purchases the balance is 100 + 10 - 3 - 5 = 102; the ticket's winnings are added to
  // the account, not to the call time.
  EXPECT_EQ(john.balance, 100 + 10 - 3 - 5 - (2 * cop + trap) + resale - ticket + won);
}

struct EndCase {
  const char* what;
  const char* keys;      // at the sysop's keyboard
  const char* minutes;   // the caller's time on this call
  int in_jail;           // the caller's account
  bool carrier_dropped;  // the caller hangs up
  const char* end;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.what;
}

class HowTheCallerLeft : public SysopLogTest, public ::testing::WithParamInterface<EndCase> {};

// Writes the account and drop files again over those of SetUp, so that the jail flag and the
// minutes of the case reach the run.
TEST_P(HowTheCallerLeft, IsTheRunLinesEnd) {
  const EndCase& c = GetParam();
  env.files.files[ACCOUNT_FILE_NAME] =
      account_record("JOHN", 100, c.in_jail) + account_record("MARY", 50);
  env.files.files[DROP] = drop_file("JOHN", c.minutes);
  if (c.carrier_dropped) env.line.drop_carrier(10);
  run("RUN", c.keys);
  const std::vector<std::string> lines = log_lines();
  // back() on an empty vector is undefined, so a missing log has to end the test here.
  ASSERT_FALSE(lines.empty());
  const std::string line = unstamped(lines.back());
  // Cutting at " caller=" leaves the whole end word, which must match exactly.
  EXPECT_EQ(line.substr(0, line.find(" caller=")), std::string("node=- RUN end=") + c.end);
}

// The time and inactivity cases both press no key and differ in the minutes alone: with 1 minute
// the call time runs out first, with 60 the inactivity limit does. These names are single words
// and serve as test names unchanged.
INSTANTIATE_TEST_SUITE_P(Ends, HowTheCallerLeft,
                         ::testing::Values(EndCase{"quit", "q", "60", 0, false, "quit"},
                                           EndCase{"time", "", "1", 0, false, "time"},
                                           EndCase{"inactivity", "", "60", 0, false, "inactivity"},
                                           EndCase{"carrier", "", "60", 0, true, "carrier"},
                                           EndCase{"jail", "n", "60", 1, false, "jail"}),
                         [](const auto& case_info) { return std::string(case_info.param.what); });

TEST_F(SysopLogTest, MaintsRunLineGivesTheFeesItCharged) {
  game.last_maintenance_date.set("03-14-1996");
  env.files.files["ZELMOR.CFG"] = encode_config();
  UserRecord john;
  john.name.set("JOHN");
  john.balance = 100;
  // Four cops make the fee four times the daily rate. The expected total has no share from Mary's
  // record.
  john.time_cops = 4;
  env.files.files[ACCOUNT_FILE_NAME] = encode_user_record(john) + account_record("MARY", 50);
  run("MAINT", "");
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 1u) << env.files.files[LOG];
  EXPECT_EQ(unstamped(lines[0]),
            "node=- MAINT end=maintained caller=- time=0 deposited=0 "
            "withdrawn=0 transferred=0 bought=0 sold=0 robbery_fees=0 stolen=0 tickets=0 won=0 "
            "jail_fees=0 sandman_given=0 sandman_taken=0 day_fees=" +
                std::to_string(4 * config_value(CV_TIME_COP_DAILY_FEE)));
}

TEST_F(SysopLogTest, ZelmorNodeNamesTheNode) {
  // Without this variable the same run logs "node=-", as the other tests here expect.
  env.process.variables["ZELMOR_NODE"] = "12";
  run("RUN");
  ASSERT_FALSE(log_lines().empty());
  EXPECT_EQ(unstamped(log_lines()[0]).substr(0, 12), "node=12 RUN ");
}

// A log cut off inside its last line (a full disk, an editor) keeps that
// line whole and gets the next one on a line of its own.
TEST_F(SysopLogTest, ALogMissingItsLastLineEndGetsTheNextLineOnItsOwn) {
  // No line end after "end=qu", so a plain append would join the new line to it and leave one line
  // instead of two.
  env.files.files[LOG] = "2026-12-24 21:04:05 node=1 RUN end=qu";
  run("RUN");
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 2u) << env.files.files[LOG];
  EXPECT_EQ(lines[0], "2026-12-24 21:04:05 node=1 RUN end=qu");
  EXPECT_EQ(unstamped(lines[1]).substr(0, 21), "node=- RUN end=quit c");
}

// A refusal before the caller is read still names the node, where the drop
// file can be read: given after RUN, before the settings; the configured
// one, as soon as it is read.
TEST_F(SysopLogTest, EarlyRefusalsNameTheNodeOfTheDropFile) {
  // The node is the eleventh and last line, here 4.
  const std::string door32 = "2\r\n7\r\n0\r\nB\r\n1\r\nJOHN\r\nJOHN\r\n10\r\n30\r\n1\r\n4\r\n";
  env.files.files["DOOR32.SYS"] = door32;
  env.files.files.erase("ZELMOR.CFG");
  run_program("RUN", "DOOR32.SYS");
  // The second run has its settings, so this unknown value is what makes it refuse.
  env.process.variables["ZELMOR_TIME_RETURN"] = "nnone";
  env.files.files["ZELMOR.CFG"] = encode_config();
  run_program("RUN", "DOOR32.SYS");
  env.process.variables.erase("ZELMOR_TIME_RETURN");
  const std::vector<std::string> lines = log_lines();
  // Three lines from each run: the first logs two messages for the missing settings and its run
  // line, so the second begins at index 3 and its run line is at index 5.
  ASSERT_EQ(lines.size(), 6u) << env.files.files[LOG];
  EXPECT_EQ(unstamped(lines[0]), "node=4 RUN ZELMOR.CFG file not found, terminating program.");
  EXPECT_EQ(unstamped(lines[3]),
            "node=4 RUN ZELMOR_TIME_RETURN=nnone is not a setting it knows. Terminating program.");
  EXPECT_EQ(unstamped(lines[5]).substr(0, 23), "node=4 RUN end=refused ");
}

// ---- The local screen after a message that ended the run.

// Why the run ends comes after the exit's clear, on both screens, so the
// caller can read it; only a lost carrier has nobody to tell.
struct EndingCase {
  const char* what;
  std::function<void(FakeEnv&)> setup;
  const char* keys;
  const char* message;
};

void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << c.what;
}

class EndingMessage : public SysopLogTest, public ::testing::WithParamInterface<EndingCase> {};

// Checks what the caller was sent and what the local console showed in the same way: the last copy
// of the message must come after the last clear-screen sequence.
TEST_P(EndingMessage, StandsAfterTheLastClear) {
  GetParam().setup(env);
  run("RUN", GetParam().keys);
  for (const std::string* screen : {&env.line.sent, &env.console.written}) {
    const std::size_t message = screen->rfind(GetParam().message);
    ASSERT_NE(message, std::string::npos) << *screen;
    // If there were no clear at all, rfind would give npos, the largest value, and the comparison
    // would fail; the test therefore also demands that the exit clears the screen.
    EXPECT_LT(screen->rfind("\x1b[2J"), message) << "the exit wiped it";
  }
}

// None of the cases presses a key. The inactivity case arranges nothing and simply lets the limit
// pass, while the last case has a single minute, which is gone before that limit is reached.
INSTANTIATE_TEST_SUITE_P(
    Endings, EndingMessage,
    ::testing::Values(
        EndingCase{"another node inside",
                   [](FakeEnv& env) {
                     env.files.files[IN_USE] = "";
                     env.files.live_markers.insert(IN_USE);
                   },
                   "", "Sorry, program is currently in use on another node."},
        EndingCase{"no account file",
                   [](FakeEnv& env) { env.files.files.erase(ACCOUNT_FILE_NAME); }, "",
                   "User Data not found...Inform the sysop!"},
        EndingCase{"no activity", [](FakeEnv&) {}, "", "No activity time limit expired."},
        EndingCase{"time gone",
                   [](FakeEnv& env) { env.files.files[DROP] = drop_file("JOHN", "1"); }, "",
                   "Your time has expired."}),
    [](const auto& case_info) {
      std::string name = case_info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// MAINT from cron: "Done!" is not held for a key nobody can press.
TEST_F(SysopLogTest, MaintWithoutAScreenDoesNotPause) {
  env.console.has_screen = false;
  // There must be a day to maintain, or the run would not get as far as the point where it could
  // pause.
  game.last_maintenance_date.set("03-14-1996");
  env.files.files["ZELMOR.CFG"] = encode_config();
  const double start = env.clock.monotonic;
  EXPECT_EQ(run_program("MAINT"), 0);
  // Measured on the fake clock, so a wait for a key would show here as elapsed time without
  // holding up the tests.
  EXPECT_LT(env.clock.monotonic - start, 0.5);
  EXPECT_NE(env.files.files[LOG].find(" MAINT end=maintained "), std::string::npos);
}

// A local log-on with nobody at a terminal is refused before anything is
// taken, not held until the inactivity limit.
TEST_F(SysopLogTest, ALocalRunWithoutAScreenIsRefusedAtOnce) {
  env.console.has_screen = false;
  std::string local = drop_file("JOHN");
  local.replace(local.find("\r\n1\r\n1\r\n"), 9, "\r\n0\r\n0\r\n");  // lines 5 and 6
  env.files.files[DROP] = local;
  const double start = env.clock.monotonic;
  run_program("RUN");
  EXPECT_LT(env.clock.monotonic - start, 1);
  EXPECT_EQ(env.console.sysop_notices,
            std::vector<std::string>{"A local log-on needs the sysop's terminal, and there is "
                                     "none. Terminating program."});
  // Uses count because indexing would itself add the entry. No marker may remain, or the next run
  // would find one left behind.
  EXPECT_EQ(env.files.files.count(IN_USE), 0u);
}

// The marker fails once the caller's line is open, so the caller's screen is
// there to be cleared.
TEST_F(SysopLogTest, AMessageThatEndsTheRunStaysOnTheLocalScreen) {
  env.files.marker_failure = "Read-only file system";
  run("RUN", "");
  const std::string& local = env.console.written;
  const std::size_t message =
      local.rfind("ZELMORIN.USE could not be created: Read-only file system.\r\n");
  ASSERT_NE(message, std::string::npos);
  EXPECT_LT(local.rfind("\x1b[2J"), message) << "the exit wiped the message";
  // The search starts at the message, so the goodbye must follow it on the local screen.
  EXPECT_NE(local.find("  Exiting To BBS...", message), std::string::npos);
  // The caller's screen is cleared as ever.
  const std::string& line = env.line.sent;
  // The caller's output must end in exactly these bytes, so nothing may stand between the clear
  // and the goodbye on his side.
  const std::string goodbye = "\x1b[2J\r\n  Exiting To BBS...\r\n";
  EXPECT_EQ(line.substr(line.size() - goodbye.size()), goodbye);
}

// The counterpart of the test above: after a plain quit the local screen, too, ends in the clear
// and the goodbye with nothing between them.
TEST_F(SysopLogTest, WithoutSuchAMessageTheExitClearsBothScreens) {
  run("RUN", "q");
  const std::string goodbye = "\x1b[2J\r\n  Exiting To BBS...\r\n";
  for (const std::string* screen : {&env.console.written, &env.line.sent})
    EXPECT_EQ(screen->substr(screen->size() - goodbye.size()), goodbye);
}

}  // namespace
