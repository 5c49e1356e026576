// Whole door runs in-process: a fake clock, a scripted caller, files in
// memory. What the BBS gets back (drop file, account, settings) is checked
// byte for byte.
#include "startup/door_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/drop_file_formats.h"
#include "data/game_state.h"
#include "startup/startup.h"
#include "terminal/input.h"
#include "tests/fakes/fake_env.h"
#include "tests/harness/test_names.h"

namespace {

constexpr const char* DROP = "DORINFO.DAT";

// Line numbers count from 1 as in the drop file's format, and lines not given stay empty. The
// count must be at least the highest number given, because each text is stored straight at its
// index.
std::string drop_file(std::vector<std::pair<int, std::string>> lines, int count = 34,
                      const std::string& end = "\r\n") {
  std::vector<std::string> all(static_cast<std::size_t>(count));
  for (auto& [n, text] : lines) all[static_cast<std::size_t>(n - 1)] = text;
  std::string content;
  for (auto& line : all) content += line + end;
  return content;
}

// Each test runs the whole RUN command against files in memory. Settings reach the run through
// ZELMOR.CFG, so a test that changes config_value must encode the file again before it calls
// run(). Keys, hang-ups and chats are queued beforehand with the time at which they happen.
class DoorRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_default_config();
    game.drop_file_path.set(DROP);
    // The day's maintenance is done: these runs are about the caller.
    game.last_maintenance_date.set(env.clock.date);
    env.files.files["ZELMOR.CFG"] = encode_config();
    // An empty account file is a valid start, while a missing one is refused (see the NoUserData
    // case).
    env.files.files["ZLMRUSER.DAT"] = "";
    env.files.files[DROP] = caller_drop_file();
  }

  static std::string caller_drop_file(const std::string& minutes = "60") {
    return drop_file({{2, "JOHN SMITH"},
                      {5, "1"},
                      {6, "1"},
                      {7, minutes},
                      {10, "TRUE"},
                      {11, "100"},
                      {16, "0"},
                      {20, "kept as it was"}});
  }

  // The drop file's lines as written back (CR LF endings required).
  std::vector<std::string> drop_lines() {
    std::vector<std::string> lines;
    const std::string& content = env.files.files[DROP];
    std::size_t start = 0;
    while (start < content.size()) {
      const std::size_t end = content.find("\r\n", start);
      // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
      // here and the loop is left by hand. Without the break, npos would send the next search
      // astray.
      EXPECT_NE(end, std::string::npos) << "a line without CR LF";
      if (end == std::string::npos) break;
      lines.push_back(content.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }

  int run() { return run_program("RUN"); }

  FakeEnv env;
};

TEST_F(DoorRunTest, QuitSavesTheAccountAndHandsTheTimeBack) {
  env.line.arrive("q", 5);
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(env.files.readable("ZELMORIN.USE"));
  const auto lines = drop_lines();
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[15], "0");
  EXPECT_EQ(lines[19], "kept as it was");
  ASSERT_EQ(env.files.files["ZLMRUSER.DAT"].size(), 58u);
  EXPECT_EQ(env.files.files["ZLMRUSER.DAT"].substr(0, 42), "JOHN SMITH" + std::string(32, ' '));
  // The new account is counted in the saved settings.
  decode_config(env.files.files["ZELMOR.CFG"]);
  EXPECT_EQ(config_value(CV_ACCOUNT_COUNT), 1);
  const std::string& out = env.line.sent;
  EXPECT_NE(out.find("Select Command [59 min] "), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 27), "\x1b[2J\r\n  Exiting To BBS...\r\n");
  EXPECT_TRUE(env.line.closed);
  EXPECT_EQ(env.console.written, env.line.sent);
}

// The sysop may open the chat at any key wait, also at a command's own
// question; the main screen the chat cleared must come back afterwards.
TEST_F(DoorRunTest, AChatDuringACommandsKeyWaitRedrawsTheMainScreen) {
  // A chance of 0 keeps a Sandman visit out of the run.
  config_value(CV_SANDMAN_CHANCE) = 0;
  env.files.files["ZELMOR.CFG"] = encode_config();
  env.line.arrive("?", 5);         // "Help With Which Menu Option?"
  env.console.press({KEY_F1}, 6);  // the chat opens at that question
  env.console.press({KEY_F1}, 7);  // and closes
  env.line.arrive("q", 9);
  EXPECT_EQ(run(), 0);
  const std::string& sent = env.line.sent;
  const std::size_t chat_end = sent.find("Chat mode terminated.");
  ASSERT_NE(chat_end, std::string::npos);
  // The search starts at the chat's end, because the box drawn at the start of the run would
  // otherwise satisfy it.
  EXPECT_NE(sent.find("\x1b[3;12fMENU", chat_end), std::string::npos)
      << "the menu box was not drawn again after the chat";
}

TEST_F(DoorRunTest, TheTimeAdjustmentIsAddedToWhatTheBbsWrote) {
  env.files.files[DROP] =
      drop_file({{2, "JOHN"}, {5, "1"}, {6, "1"}, {7, "60"}, {10, "TRUE"}, {16, "-300"}});
  env.line.arrive("q", 5);
  run();
  EXPECT_EQ(drop_lines()[15], "-300");
}

TEST_F(DoorRunTest, ALocalLogOnUsesNoLine) {
  env.files.files[DROP] = drop_file({{2, "SYSOP"}, {5, "0"}, {6, "2"}, {7, "60"}, {10, "TRUE"}});
  env.console.type("Q", 5);
  run();
  EXPECT_EQ(env.line.opened_port, 0);
  EXPECT_EQ(env.line.sent, "");
  EXPECT_NE(env.console.written.find("Welcomes SYSOP"), std::string::npos);
}

TEST_F(DoorRunTest, NoMinutesLeftExpiresAtTheFirstPromptAndSaves) {
  env.files.files[DROP] = caller_drop_file("0");
  run();
  EXPECT_NE(env.line.sent.find("  Your time has expired."), std::string::npos);
  EXPECT_EQ(drop_lines().size(), 34u);
  EXPECT_EQ(env.files.files["ZLMRUSER.DAT"].size(), 58u);
  EXPECT_FALSE(env.files.readable("ZELMORIN.USE"));
}

TEST_F(DoorRunTest, AHangUpSavesTheCallersState) {
  env.line.drop_carrier(10);
  run();
  EXPECT_NE(env.console.written.find("Loss of Carrier has been detected. -Shutting Down."),
            std::string::npos);
  EXPECT_EQ(drop_lines().size(), 34u);
  EXPECT_FALSE(env.files.readable("ZELMORIN.USE"));
  EXPECT_EQ(env.files.files["ZLMRUSER.DAT"].size(), 58u);
}

// No key arrives at all, so the run waits on the fake clock until the inactivity limit ends it.
TEST_F(DoorRunTest, IdlingAtTheMenuEndsTheRunAndSaves) {
  run();
  EXPECT_NE(env.line.sent.find("  No activity time limit expired."), std::string::npos);
  EXPECT_EQ(drop_lines().size(), 34u);
}

TEST_F(DoorRunTest, AnotherNodeInsideIsRefusedAndNothingIsTouched) {
  env.files.files["ZELMORIN.USE"] = "";
  // The marker file alone is not the whole arrangement: it is also listed as live, as one held by
  // a running node.
  env.files.live_markers.insert("ZELMORIN.USE");
  const auto before = env.files.files;
  run();
  EXPECT_NE(env.line.sent.find("\x1b[33;1mSorry, program is currently in use on another node.\r\n"),
            std::string::npos);
  // The refusal itself adds a line to the sysop's log, so that file is left out of the comparison.
  EXPECT_EQ(without_sysop_log(env.files.files), before);
  // The position found must equal the length of a stamp, which proves that the message is on the
  // log's first line, directly after its stamp.
  EXPECT_EQ(env.files.files["ZELMSYS.LOG"].find(
                " RUN Sorry, program is currently in use on another node.\n"),
            std::string("1996-03-15 12:00:00 node=-").size());
}

// A file system on which another node's door run ends, saving a new
// account and its count, just before this run takes the marker.
class AnotherNodeLeavesFirst : public MemFileSystem {
 public:
  // Overriding this call places the other node's changes at the last moment before the marker is
  // held, after this run has first read its settings.
  MarkerResult take_marker(const std::string& name) override {
    UserRecord mary;
    mary.name.set("MARY");
    mary.balance = 40;
    files["ZLMRUSER.DAT"] = encode_user_record(mary);
    std::string config = files["ZELMOR.CFG"];
    // Settings are two-byte little-endian numbers that start at byte 42, with the first at index
    // 1. Only the low byte is set, as the count was 0 and its high byte is 0 already.
    config[42 + 2 * (CV_ACCOUNT_COUNT - 1)] = 1;
    files["ZELMOR.CFG"] = config;
    return MemFileSystem::take_marker(name);
  }
};

TEST_F(DoorRunTest, CountersSavedByANodeThatLeftJustBeforeAreGoneOnFrom) {
  AnotherNodeLeavesFirst files;
  files.files = env.files.files;
  install_env(
      Env{&env.clock, &env.console, &env.line, &files, &env.random, &env.clock, &env.process});
  env.line.arrive("q", 5);
  run();
  const std::string& accounts = files.files["ZLMRUSER.DAT"];
  ASSERT_EQ(accounts.size(), 116u);
  EXPECT_EQ(decode_user_record(accounts.substr(0, 58)).name.trimmed(), "MARY");
  EXPECT_EQ(decode_user_record(accounts.substr(58)).name.trimmed(), "JOHN SMITH");
  decode_config(files.files["ZELMOR.CFG"]);
  EXPECT_EQ(config_value(CV_ACCOUNT_COUNT), 2);
  EXPECT_EQ(game.drop_file_path.trimmed(), DROP);
}

// Another node's run ends just before this one takes the marker, having
// raised the jackpot: the settings read before the marker are stale.
class AnotherNodeRaisesTheJackpot : public MemFileSystem {
 public:
  MarkerResult take_marker(const std::string& name) override {
    std::string& config = files["ZELMOR.CFG"];
    const std::size_t at = 42 + 2 * (CV_CURRENT_JACKPOT - 1);
    // 0x7530 is 0x75 * 256 + 0x30 = 29952 + 48 = 30000.
    config[at] = 0x30;  // 30,000, little-endian
    config[at + 1] = 0x75;
    return MemFileSystem::take_marker(name);
  }
};

TEST_F(DoorRunTest, SettingsSavedByANodeThatLeftJustBeforeAreReadAgain) {
  AnotherNodeRaisesTheJackpot files;
  files.files = env.files.files;
  install_env(
      Env{&env.clock, &env.console, &env.line, &files, &env.random, &env.clock, &env.process});
  env.line.arrive("q", 5);
  run();
  decode_config(files.files["ZELMOR.CFG"]);
  EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), 30000);
}

// One way for a run to be turned away before it takes the marker. A null field leaves that part of
// the fixture's arrangement as it is.
struct Refusal {
  const char* name;
  const char* missing_file;  // nullptr: none missing
  const char* ansi;
  const char* message;
  const char* unreadable_file = nullptr;  // there, but not to be read
};

void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.name;
}

class RefusalBeforeTheMarker : public DoorRunTest, public ::testing::WithParamInterface<Refusal> {};

// The first line of a message as the sysop's log holds it: without its
// colour and its line end, after the line's stamp.
std::string logged_first_line(std::string_view message) {
  // The colour sequence is seven characters long. A message without a carriage return is taken
  // whole, since substr accepts npos as a length.
  if (message.starts_with("\x1b[33;1m")) message.remove_prefix(7);
  return " RUN " + std::string(message.substr(0, message.find('\r'))) + "\n";
}

// Each case breaks one thing, then compares all files with a copy taken after the break. The run
// must return 0, show its message and the exit line, and change nothing but the sysop's log.
TEST_P(RefusalBeforeTheMarker, SavesNothing) {
  if (GetParam().missing_file) env.files.files.erase(GetParam().missing_file);
  if (GetParam().unreadable_file) env.files.unreadable.insert(GetParam().unreadable_file);
  if (GetParam().ansi)
    env.files.files[DROP] =
        drop_file({{2, "JOHN"}, {5, "1"}, {6, "1"}, {7, "60"}, {10, GetParam().ansi}});
  const auto before = env.files.files;
  EXPECT_EQ(run(), 0);
  EXPECT_NE(env.console.written.find(GetParam().message), std::string::npos);
  EXPECT_NE(env.console.written.find("  Exiting To BBS..."), std::string::npos);
  EXPECT_EQ(without_sysop_log(env.files.files), before);
  EXPECT_NE(env.files.files["ZELMSYS.LOG"].find(logged_first_line(GetParam().message)),
            std::string::npos)
      << env.files.files["ZELMSYS.LOG"];
}

// A missing drop file and one that is there but cannot be read have different messages. The last
// case shows that ANSI must be spelled TRUE in capitals: the lower-case word is refused like
// FALSE.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalBeforeTheMarker,
    ::testing::Values(Refusal{"NoConfig", "ZELMOR.CFG", nullptr,
                              "ZELMOR.CFG file not found, terminating program.\r\n"
                              "Use the ZELMOR CONFIG command to create.\r\n"},
                      Refusal{"NoDropFile", DROP, nullptr,
                              "DORINFO.DAT file not found. Terminating program."},
                      Refusal{"UnreadableDropFile", nullptr, nullptr,
                              "DORINFO.DAT cannot be read: Permission denied. Terminating "
                              "program.",
                              DROP},
                      Refusal{"NoUserData", "ZLMRUSER.DAT", nullptr,
                              "\x1b[33;1mUser Data not found...Inform the sysop!\r\n"},
                      Refusal{"NoAnsi", nullptr, "FALSE", "Sorry, ANSI is required...\r\n"},
                      Refusal{"AnsiIsExact", nullptr, "true", "Sorry, ANSI is required...\r\n"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// DOOR32.SYS comm type 2 whose line 2 is no descriptor number names no line
// the door can open: refused before anything is taken, where the number
// would otherwise have read as 0 (standard input, a local caller) or, below
// 0, as the first serial port. The sysop's own ZELMOR_COM1 still names it.
TEST_F(DoorRunTest, ADoor32SocketThatIsNoNumberIsALineThatCannotBeOpened) {
  for (const char* handle : {"abc", "-3"}) {
    env.files.files["DOOR32.SYS"] = drop_file(
        {{1, "2"}, {2, handle}, {6, "Arthur Dent"}, {7, "ZAPHOD"}, {9, "60"}, {10, "1"}}, 11);
    const auto before = env.files.files;
    env.console.written.clear();
    env.console.type("q", 1);  // ends a run that was let in
    EXPECT_EQ(run_program("RUN", "DOOR32.SYS"), 0);
    EXPECT_NE(
        env.console.written.find("The caller's line cannot be opened: DOOR32.SYS line 2 (\"" +
                                 std::string(handle) + "\") names no socket. Terminating program."),
        std::string::npos)
        << env.console.written;
    EXPECT_EQ(without_sysop_log(env.files.files), without_sysop_log(before)) << handle;
  }
  env.process.variables["ZELMOR_COM1"] = "stdio";
  env.console.written.clear();
  env.console.type("q", 1);
  run_program("RUN", "DOOR32.SYS");
  env.process.variables.erase("ZELMOR_COM1");
  EXPECT_EQ(env.console.written.find("names no socket"), std::string::npos);
  EXPECT_EQ(decode_user_record(env.files.files["ZLMRUSER.DAT"]).name.trimmed(), "ZAPHOD");
}

// The comparison with the copy matters as much as the message: saving defaults over a damaged file
// would destroy what the sysop might still recover.
TEST_F(DoorRunTest, ADamagedConfigFileIsNeitherUsedNorOverwritten) {
  env.files.files["ZELMOR.CFG"] = std::string(100, 'x');
  const auto before = env.files.files;
  run();
  EXPECT_NE(env.console.written.find("268"), std::string::npos);
  EXPECT_EQ(without_sysop_log(env.files.files), before);
}

// No command lowers the count below 0; with it every new account would get
// a record number before the file's start and every deposit would vanish.
TEST_F(DoorRunTest, ANegativeAccountCountIsADamagedConfigFile) {
  config_value(CV_ACCOUNT_COUNT) = -1;
  env.files.files["ZELMOR.CFG"] = encode_config();
  // These keys would make a deposit of 10 and quit if the caller were let in, so unchanged files
  // show that he was not.
  env.line.arrive("d10\rq", 5);
  const auto before = env.files.files;
  run();
  EXPECT_NE(env.console.written.find("ZELMOR.CFG is damaged: it counts -1 accounts."),
            std::string::npos);
  EXPECT_EQ(without_sysop_log(env.files.files), before);
}

TEST_F(DoorRunTest, DropFileIsWrittenBackWithExactly34Lines) {
  for (int count : {20, 40}) {
    // The second round must not meet a marker from the first.
    env.files.files.erase("ZELMORIN.USE");
    std::vector<std::pair<int, std::string>> lines = {
        {2, "JOHN"}, {5, "1"}, {6, "1"}, {7, "60"}, {10, "TRUE"}};
    if (count == 40) lines.push_back({40, "the fortieth"});
    env.files.files[DROP] = drop_file(lines, count);
    env.line.arrive("q", 5);
    run();
    const auto written = drop_lines();
    ASSERT_EQ(written.size(), 34u) << count << " lines";
    EXPECT_EQ(written[33], "");
    EXPECT_EQ(written[1], "JOHN");
  }
}

TEST_F(DoorRunTest, ADropFileWithLfEndingsIsReadAndWrittenBackWithCrLf) {
  env.files.files[DROP] =
      drop_file({{2, "JOHN"}, {5, "1"}, {6, "1"}, {7, "60"}, {10, "TRUE"}, {16, "0"}}, 34, "\n");
  // No separate check of the line ends is needed: drop_lines() fails on a line that does not end
  // in CR LF.
  env.line.arrive("q", 5);
  run();
  const auto lines = drop_lines();
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[1], "JOHN");
  EXPECT_NE(env.line.sent.find("Welcomes JOHN "), std::string::npos);
}

TEST_F(DoorRunTest, ReturningCallerFindsHisAccount) {
  env.line.arrive("q", 5);
  run();
  // Clearing the state in memory makes the second run depend on the files alone, as a new process
  // would. The file then still holds 58 bytes: the record was found again and no second one added.
  reset_game_state();
  env.line.arrive("q", 5);
  run();
  EXPECT_EQ(env.files.files["ZLMRUSER.DAT"].size(), 58u);
}

// SetUp keeps the default settings, in which the minimum is 180. The caller plays nothing, so the
// raise comes from the run itself.
TEST_F(DoorRunTest, TheJackpotIsRaisedToItsMinimumAndSaved) {
  env.line.arrive("q", 5);
  run();
  decode_config(env.files.files["ZELMOR.CFG"]);
  EXPECT_EQ(config_value(CV_CURRENT_JACKPOT), 180);
}

TEST_F(DoorRunTest, TheSecondPromptShowsTheMinutesLeft) {
  config_value(CV_SANDMAN_CHANCE) = 0;  // he could take a minute
  env.files.files["ZELMOR.CFG"] = encode_config();
  env.files.files[DROP] = caller_drop_file("45");
  // At 65 seconds 45 * 60 - 65 = 2635 seconds are left, which is 43 whole minutes. The first
  // prompt, a few seconds into the run, still shows 44.
  env.line.arrive("l", 65);
  env.line.arrive("q", 70);
  run();
  EXPECT_NE(env.line.sent.find("Select Command [44 min] "), std::string::npos);
  EXPECT_NE(env.line.sent.find("Select Command [43 min] "), std::string::npos);
}

// A caller left in jail by an earlier call meets the offer before his first
// prompt.
class JailedAtEntry : public DoorRunTest {
 protected:
  void SetUp() override {
    // The base SetUp goes first because it writes an empty account file and settings that count no
    // accounts; both are replaced below. The count must match the one stored record.
    DoorRunTest::SetUp();
    UserRecord john;
    john.name.set("JOHN SMITH");
    john.in_jail = 1;
    env.files.files["ZLMRUSER.DAT"] = encode_user_record(john);
    config_value(CV_ACCOUNT_COUNT) = 1;
    env.files.files["ZELMOR.CFG"] = encode_config();
  }
  // The file holds a single record, so it can be decoded whole.
  UserRecord saved() { return decode_user_record(env.files.files["ZLMRUSER.DAT"]); }
};

TEST_F(JailedAtEntry, SayingNoSendsHimBackStillInJail) {
  env.line.arrive("n", 5);
  run();
  EXPECT_NE(env.line.sent.find("Then, ROT!"), std::string::npos);
  // The offer stands before the menu: after a no, the run ends without the caller having seen a
  // prompt.
  EXPECT_EQ(env.line.sent.find("Select Command"), std::string::npos);
  EXPECT_EQ(saved().in_jail, 1);
  EXPECT_EQ(drop_lines()[15], "0");
}

TEST_F(JailedAtEntry, PayingGoesOnToThePromptAndHandsTheFeeToTheBbs) {
  env.line.arrive("y", 5);
  env.line.arrive("q", 20);
  run();
  EXPECT_NE(env.line.sent.find("Select Command [44 min] "), std::string::npos);
  EXPECT_EQ(saved().in_jail, 0);
  EXPECT_EQ(saved().paroled, 1);
  EXPECT_EQ(drop_lines()[15], "-900");
}

// With the chance at 100 only the period decides whether he comes. The first command after the
// loop's start is too early, the second is late enough, so his one visit must follow the second
// prompt.
TEST_F(DoorRunTest, TheSandmansPeriodCountsFromTheStartOfTheLoop) {
  config_value(CV_SANDMAN_CHANCE) = 100;  // he comes whenever he is asked
  env.files.files["ZELMOR.CFG"] = encode_config();
  env.line.arrive("l", 10);  // 7 s into the loop: too soon
  env.line.arrive("l", 20);  // 17 s: more than the 15 s period
  env.line.arrive("q", 40);
  run();
  const std::string& sent = env.line.sent;
  const std::size_t visit = sent.find("Sandman appears");
  ASSERT_NE(visit, std::string::npos);
  // The search goes on one character past the visit just found, so it would catch another one.
  EXPECT_EQ(sent.find("Sandman appears", visit + 1), std::string::npos);
  std::size_t second_prompt = sent.find("Select Command");
  second_prompt = sent.find("Select Command", second_prompt + 1);
  EXPECT_GT(visit, second_prompt);
}

// Every file operation of a door run failing from the N-th on, as a full
// disk would: the run still ends normally, and each file the BBS or the next
// caller relies on is whole, either as it was or as it should be (the
// settings may also stand as saved when the new account was counted).
TEST_F(DoorRunTest, AFullDiskNeverLeavesATornFile) {
  const auto original = env.files.files;
  config_value(CV_ACCOUNT_COUNT) = 1;
  // These are the original settings with only the count changed, as they stand between the saving
  // of the new account and the final save. The file itself is not touched here, so the run below
  // still starts from a count of 0.
  const std::string counted = encode_config();
  env.line.arrive("q", 5);
  run();
  const auto complete = env.files.files;  // what a run without faults leaves
  // Each round restores the original files and lets one more operation succeed. Once n is beyond
  // the last operation the run needs, the result equals the complete one and the loop ends.
  for (int n = 1;; ++n) {
    env.files.files = original;
    env.files.fail_from(n);
    env.line.arrive("q", 5);
    EXPECT_EQ(run(), 0);
    env.files.stop_failing();
    for (const char* name : {"ZELMOR.CFG", DROP}) {
      const std::string& now = env.files.files[name];
      EXPECT_TRUE(now == original.at(name) || now == complete.at(name) ||
                  (name == std::string("ZELMOR.CFG") && now == counted))
          << name << " torn when operation " << n << " failed";
    }
    const std::string& accounts = env.files.files["ZLMRUSER.DAT"];
    // The account file may be empty or hold the finished record; a partial record would match
    // neither.
    EXPECT_TRUE(accounts.empty() || accounts == complete.at("ZLMRUSER.DAT")) << n;
    if (without_sysop_log(env.files.files) == without_sysop_log(complete)) break;
    // This bound stops the loop if the files never match, which would otherwise run on without
    // end.
    ASSERT_LT(n, 20) << "the run never completed";
  }
}

struct TierCase {
  const char* level;
  int expected;
};

void PrintTo(const TierCase& c, std::ostream* os) {
  *os << "level " << (*c.level ? c.level : "none");
}

class SecurityTier : public ::testing::TestWithParam<TierCase> {};

// Thresholds are the odd settings 1, 3, 5 and so on, and the tier is given as that index. Level 50
// meets 0, 20 and the second 20: the highest is 20, first found at setting 3. Level 100 meets the
// threshold at setting 5, and level 10 only those of 0, of which the first is setting 1.
TEST_P(SecurityTier, HighestThresholdNotAboveTheLevelFirstAmongEquals) {
  FakeEnv env;
  const int thresholds[10] = {0, 20, 100, 20, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 10; ++k) config_value(2 * k + 1) = static_cast<int16_t>(thresholds[k]);
  game.run.security_level = drop_file_number(GetParam().level);
  choose_security_tier();
  EXPECT_EQ(game.run.security_tier, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Levels, SecurityTier,
                         ::testing::Values(TierCase{"50", 3}, TierCase{"10", 1}, TierCase{"100", 5},
                                           TierCase{"", 1}),
                         harness::PrintedName());

struct TierTableCase {
  int thresholds[10];  // tiers 1-10
  const char* level;
  int expected;
};

void PrintTo(const TierTableCase& c, std::ostream* os) {
  *os << "level " << c.level << " tier " << c.expected;
}

class SecurityTierTable : public ::testing::TestWithParam<TierTableCase> {};

// Only the tiers the caller meets compete: a tier 1 above his level does not
// hide a lower one that he meets.
TEST_P(SecurityTierTable, IsTheHighestThresholdTheCallerMeets) {
  FakeEnv env;
  for (int k = 0; k < 10; ++k)
    config_value(2 * k + 1) = static_cast<int16_t>(GetParam().thresholds[k]);
  game.run.security_level = drop_file_number(GetParam().level);
  choose_security_tier();
  EXPECT_EQ(game.run.security_tier, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    TierOneAboveTheLevel, SecurityTierTable,
    ::testing::Values(TierTableCase{{50, 10, 0, 0, 0, 0, 0, 0, 0, 0}, "20", 3},
                      TierTableCase{{50, 0, 30, 0, 0, 0, 0, 0, 0, 0}, "40", 5},
                      TierTableCase{{50, 60, 70, 0, 0, 0, 0, 0, 0, 0}, "55", 1},
                      TierTableCase{{50, 60, 70, 0, 0, 0, 0, 0, 0, 0}, "65", 3},
                      TierTableCase{{50, 60, 70, 60, 60, 60, 60, 60, 60, 60}, "10", 1}),
    harness::PrintedName());

// Settings 3 and 5 both ask for 50 and level 60 meets them. A later tier may replace an earlier
// one only when its threshold is strictly higher, so 3 stays.
TEST(SecurityTierEqualThresholds, FirstOfEqualThresholdsWins) {
  FakeEnv env;
  config_value(1) = 10;
  config_value(3) = 50;
  config_value(5) = 50;
  game.run.security_level = 60;
  choose_security_tier();
  EXPECT_EQ(game.run.security_tier, 3);
}

}  // namespace
