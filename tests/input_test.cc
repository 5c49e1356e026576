// The waits on a fake clock: time left, expiry, inactivity, carrier loss, the
// line editor and the key filter.
#include "terminal/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/game_state.h"
#include "terminal/output.h"
#include "tests/fakes/fake_env.h"
#include "tests/harness/test_names.h"

namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.run.comm_port = 1;
    game.run.time_budget = 3600;
    start_time_accounting();
  }
  FakeEnv env;
};

// How the EndRun that `wait` throws says the run ended.
template <typename Wait>
RunEnd gone_reason(Wait wait) {
  try {
    wait();
  } catch (const EndRun& gone) {
    return gone.end;
  }
  ADD_FAILURE() << "the wait returned";
  return {};
}

// One keystroke per arrival: read_line purges the line before each one.
void keystrokes(FakeEnv& env, const std::string& keys, double start = 0.1) {
  double at = start;
  for (char c : keys) {
    env.line.arrive(std::string(1, c), at);
    at += 0.1;
  }
}

TEST_F(InputTest, SecondsLeftCountsAcrossMidnight) {
  env.clock.now = 23 * 3600 + 59 * 60 + 50;
  start_time_accounting();
  game.run.time_budget = 600;
  env.clock.advance(10);
  EXPECT_EQ(env.clock.now, 0);
  EXPECT_EQ(seconds_left(), 590);
}

TEST_F(InputTest, SecondsLeftDropsTheFractionOfTheSecond) {
  game.run.time_budget = 600;
  env.clock.advance(59);
  EXPECT_EQ(seconds_left(), 541);
  EXPECT_EQ(seconds_left() / 60, 9);
  env.clock.advance(0.5);
  EXPECT_EQ(seconds_left(), 540);
}

// A burst of megabytes is not held in memory: one key's read takes a
// bounded chunk, and the rest is type-ahead, discarded.
TEST_F(InputTest, ABurstIsTakenInABoundedChunk) {
  env.line.arrive("q" + std::string(4 << 20, 'x'), 1);
  EXPECT_EQ(get_key().size(), KEY_CHUNK_LIMIT);
  EXPECT_FALSE(env.line.input_waiting());
}

TEST_F(InputTest, GetKeyWaitsWhileTenSecondsAreLeft) {
  game.run.time_budget = 20;
  env.line.arrive("d", 10);  // 10 seconds left when it arrives
  EXPECT_EQ(get_key(), "d");
}

TEST_F(InputTest, GetKeyEndsTheRunBelowTenSeconds) {
  game.run.time_budget = 20;
  env.line.arrive("d", 10.5);
  bool timed_out = false;
  EXPECT_EQ(gone_reason([&] { get_key(&timed_out); }), RunEnd::time);
  EXPECT_TRUE(timed_out);
  EXPECT_TRUE(game.run.quit_requested);
  EXPECT_EQ(game.run.ending_message, "\r\n  Your time has expired.\r\n");
  EXPECT_NEAR(env.clock.now - game.run.start_time_of_day, 10, 0.01);
}

TEST_F(InputTest, TimeAlreadyGoneEndsTheRunAtTheFirstWait) {
  game.run.time_budget = 0;
  EXPECT_THROW(get_key(), EndRun);
  EXPECT_EQ(game.run.ending_message, "\r\n  Your time has expired.\r\n");
}

TEST_F(InputTest, InactivityEndsTheRunAfter120Seconds) {
  const double start = env.clock.now;
  EXPECT_EQ(gone_reason([] { get_key(); }), RunEnd::inactivity);
  EXPECT_NEAR(env.clock.now - start, 120, 0.01);
  EXPECT_EQ(game.run.ending_message, "\r\n  No activity time limit expired.\r\n");
  // The idle door slept through: no spinning on the clock.
  EXPECT_LT(env.clock.wait_calls, 5);
}

TEST_F(InputTest, AKeyJustBeforeTheLimitIsTaken) {
  env.line.arrive("q", 119.9);
  EXPECT_EQ(get_key(), "q");
}

TEST_F(InputTest, InactivityCountRestartsAfterAnIgnoredControlCharacter) {
  env.line.arrive("\t", 100);
  env.line.arrive("x", 219);  // 119 seconds after the tab
  EXPECT_EQ(get_key(), "x");
}

TEST_F(InputTest, CarrierLossIsHandledOnlyInsideAWait) {
  env.line.drop_carrier();
  send_text("drawing goes on");
  pause_for_key(2);  // a pause is not a wait for input: the run goes on
  EXPECT_EQ(env.console.written.find("Loss of Carrier"), std::string::npos);
  EXPECT_EQ(gone_reason([] { get_key(); }), RunEnd::carrier);
  EXPECT_NE(env.console.written.find("Loss of Carrier has been detected. -Shutting Down.\r\n"),
            std::string::npos);
  EXPECT_EQ(env.line.sent.find("Loss of Carrier"), std::string::npos);
}

// The line notices a hang-up only when it is read; the wait must act on it
// then, not sleep on until the inactivity limit.
TEST_F(InputTest, CarrierLossEndsGetKeyWhenTheLineNoticesIt) {
  env.line.drop_carrier(1);
  const double dropped_at = env.clock.now + 1;
  EXPECT_THROW(get_key(), EndRun);
  EXPECT_NE(env.console.written.find("Loss of Carrier"), std::string::npos);
  EXPECT_NEAR(env.clock.now, dropped_at, 0.01);
}

TEST_F(InputTest, CarrierLossEndsReadLineWhenTheLineNoticesIt) {
  env.line.drop_carrier(1);
  const double dropped_at = env.clock.now + 1;
  EXPECT_THROW(read_line(4, 1), EndRun);
  EXPECT_NE(env.console.written.find("Loss of Carrier"), std::string::npos);
  EXPECT_NEAR(env.clock.now, dropped_at, 0.01);
}

struct KeyCase {
  const char* name;
  std::string arrives;
  std::string expected;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class GetKeyFilter : public InputTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(GetKeyFilter, TakesPrintableCarriageReturnAndEscape) {
  env.line.arrive(GetParam().arrives, 1);
  env.line.arrive("z", 2);
  EXPECT_EQ(get_key(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GetKeyFilter,
    ::testing::Values(KeyCase{"letter", "d", "d"}, KeyCase{"chunk", "dx", "dx"},
                      KeyCase{"enter", "\r", "\r"}, KeyCase{"escape", "\x1b", "\x1b"},
                      KeyCase{"tab", "\t", "z"}, KeyCase{"backspace", "\b", "z"},
                      KeyCase{"linefeed", "\n", "z"}, KeyCase{"code255", "\xff", "z"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(InputTest, LocalF1ReturnsAnEmptyKey) {
  env.console.press({KEY_F1}, 1);  // opens the chat
  env.console.press({KEY_F1}, 2);  // and closes it
  EXPECT_EQ(get_key(), "");
}

TEST_F(InputTest, LocalKeysCountAsTheCallersAndOtherExtendedKeysAreIgnored) {
  env.console.press({328, 'w'}, 1);  // Up, then w
  EXPECT_EQ(get_key(), "w");
}

TEST_F(InputTest, ReadLineNeedsTheMinimumBeforeEnter) {
  keystrokes(env, "\r1\r");
  EXPECT_EQ(read_line(4, 1), "1");
  EXPECT_EQ(env.line.sent, "1");  // Enter is never echoed
}

TEST_F(InputTest, ReadLineStopsAtTheMaximumLength) {
  keystrokes(env, "12345\r");
  EXPECT_EQ(read_line(4, 1), "1234");
  EXPECT_EQ(env.line.sent, "1234");
}

TEST_F(InputTest, BackspaceErasesOnBothScreens) {
  keystrokes(env, "\b12\b3\r");
  EXPECT_EQ(read_line(4, 1), "13");
  EXPECT_EQ(env.line.sent, "12\b \b3");
  EXPECT_EQ(env.console.written, env.line.sent);
}

TEST_F(InputTest, LocalBackspaceErasesOnBothScreens) {
  game.run.comm_port = 0;
  env.console.type("12\b\b3\r", 1);
  EXPECT_EQ(read_line(4, 1), "3");
  EXPECT_EQ(env.console.written, "12\b \b\b \b3");
}

TEST_F(InputTest, ReadLineDropsWhatArrivedWhileTheLastCharacterWasHandled) {
  env.line.arrive("7", 0.1);
  env.line.arrive("\r", 0.2);
  EXPECT_EQ(read_line(2, 1), "7");
  EXPECT_GE(env.line.purges, 2);
}

TEST_F(InputTest, ReadLineTakesLocalKeys) {
  game.run.comm_port = 0;
  env.console.type("42\r", 1);
  EXPECT_EQ(read_line(3, 1), "42");
  EXPECT_EQ(env.console.written, "42");
}

TEST_F(InputTest, PauseEndsAtOnceForAWaitingKeyAndLeavesIt) {
  env.line.arrive("x");
  const double start = env.clock.now;
  pause_for_key(3);
  EXPECT_EQ(env.clock.now, start);
  EXPECT_EQ(get_key(), "x");
}

TEST_F(InputTest, PauseLastsItsSecondsWithoutAKey) {
  const double start = env.clock.now;
  pause_for_key(3);
  EXPECT_NEAR(env.clock.now - start, 3, 0.01);
}

TEST_F(InputTest, APauseAcrossMidnightLastsItsSeconds) {
  env.clock.now = 86399.5;
  const double start = env.clock.monotonic;
  pause_for_key(3);
  EXPECT_NEAR(env.clock.monotonic - start, 3, 0.01);
}

// A daylight-saving switch or a clock set by hand, in either direction,
// during the waits: nothing is taken from the caller or given to him.
class ClockStep : public InputTest, public ::testing::WithParamInterface<double> {};

TEST_P(ClockStep, LeavesTheTimeLeftAndTheInactivityCountAlone) {
  game.run.time_budget = 600;
  env.clock.step_wall_clock(GetParam(), 5);
  env.line.arrive("x", 119);  // just inside the inactivity limit
  EXPECT_EQ(get_key(), "x");
  EXPECT_EQ(seconds_left(), 481);
}

TEST_P(ClockStep, LeavesAPauseItsLength) {
  const double start = env.clock.monotonic;
  env.clock.step_wall_clock(GetParam(), 1);
  pause_for_key(3);
  EXPECT_NEAR(env.clock.monotonic - start, 3, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Steps, ClockStep, ::testing::Values(3600.0, -3600.0),
                         [](const ::testing::TestParamInfo<double>& param_info) {
                           return (param_info.param < 0 ? "Back" : "Ahead") +
                                  std::to_string(static_cast<int>(std::abs(param_info.param)));
                         });

TEST_F(InputTest, ACallerWhoTypesPastHisTimeIsStoppedInReadLine) {
  game.run.time_budget = 300;
  const double start = env.clock.monotonic;
  for (int i = 1; i <= 4; ++i) env.line.arrive(std::to_string(i), 100.0 * i);
  env.line.arrive("\r", 450);
  EXPECT_THROW(read_line(4, 1), EndRun);
  EXPECT_TRUE(game.run.quit_requested);
  EXPECT_TRUE(env.line.sent.ends_with("12"));
  EXPECT_EQ(game.run.ending_message, "\r\n  Your time has expired.\r\n");
  EXPECT_NEAR(env.clock.monotonic - start, 290, 0.01);
}

// Once the caller is gone, or the BBS hangs up, a pause must not hold up the
// exit path that saves his state.
TEST_F(InputTest, APauseEndsAtOnceOnALostCarrier) {
  env.line.drop_carrier(1);
  const double start = env.clock.monotonic;
  pause_for_key(3);
  EXPECT_NEAR(env.clock.monotonic - start, 1, 0.01);
}

TEST_F(InputTest, APauseEndsAtOnceAfterAStopSignal) {
  env.process.stop = true;
  const double start = env.clock.monotonic;
  pause_for_key(3);
  EXPECT_EQ(env.clock.monotonic, start);
  env.process.stop = false;
}

struct EditCase {
  const char* name;
  std::vector<std::string> chunks;  // one arrival each
  std::string text;
  std::string echoed;
  std::string rest = "";  // what the next key read gets
};

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

class LineEditing : public InputTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(LineEditing, TakesAndEchoesOnlyWhatEditsTheLine) {
  double at = 0.1;
  for (const std::string& chunk : GetParam().chunks) {
    env.line.arrive(chunk, at);
    at += 0.1;
  }
  EXPECT_EQ(read_line(4, 1), GetParam().text);
  EXPECT_EQ(env.line.sent, GetParam().echoed);
  if (GetParam().rest.empty()) {
    EXPECT_FALSE(env.line.input_waiting());
  } else {
    EXPECT_EQ(get_key(), GetParam().rest);
  }
}

// Keys that arrive one by one, and the same keys arriving together (a
// paste, a telnet client in line mode, a network that joins segments):
// each key of a chunk is handled as if it had come alone.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditing,
    ::testing::Values(EditCase{"Delete", {"1", "2", "\x7f", "3", "\r"}, "13", "12\b \b3"},
                      EditCase{"DeleteOnEmptyLine", {"\x7f", "5", "\r"}, "5", "5"},
                      EditCase{"UpArrow", {"1", "\x1b[A", "2", "\r"}, "12", "12"},
                      EditCase{"FunctionKey", {"\x1bOP", "7", "\r"}, "7", "7"},
                      EditCase{"DigitAndEnter", {"5\r"}, "5", "5"},
                      EditCase{"BackspacesInAChunk", {"12\b\b3\r"}, "3", "12\b \b\b \b3"},
                      EditCase{"DeleteInAChunk",
                               {"12\x7f"
                                "3\r"},
                               "13",
                               "12\b \b3"},
                      EditCase{"BackspaceBeyondTheStart", {"1\b\b2\r"}, "2", "1\b \b2"},
                      EditCase{"EnterBeforeTheMinimum", {"\r1\r"}, "1", "1"},
                      EditCase{"MaximumInAChunk", {"12345\r"}, "1234", "1234"},
                      EditCase{"MenuKeyAfterEnter", {"5\rD"}, "5", "5", "D"},
                      EditCase{"LineAfterEnter", {"5\r\x1b[A"}, "5", "5", "\x1b[A"},
                      EditCase{"CursorKeyInAChunk", {"1\x1b[A2\r"}, "12", "12"},
                      EditCase{"FunctionKeyInAChunk", {"\x1bOP7\x1b[15~\r"}, "7", "7"},
                      EditCase{"EscapeBeforeEnter", {"4\x1b\r"}, "4", "4"},
                      EditCase{"EscapeBeforeEscape", {"4\x1b\x1b[B5\r"}, "45", "45"},
                      EditCase{"SequenceBrokenByEnter", {"1\x1b[1\r"}, "1", "1"},
                      EditCase{"SequenceCutByTheChunk", {"1\x1b[", "2\r"}, "12", "12"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
