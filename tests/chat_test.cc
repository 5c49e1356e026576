// The sysop chat on the fakes: the exact bytes each side gets for a
// sequence of keys from the sysop and the caller, and the ways the chat ends
// a door run as the other key waits do.
#include "terminal/chat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/game_state.h"
#include "terminal/input.h"
#include "tests/fakes/fake_env.h"
#include "tests/harness/test_names.h"

namespace {

const std::string OPENING = "\x1b[2J\x1b[1;37m\r\n\r\nYou are now chatting with the SysOp...\r\n";
const std::string CLOSING = "\x1b[1;37m\r\nChat mode terminated.\r\n\x1b[1;36m";
const std::string YELLOW = "\x1b[1;33m";
const std::string CYAN = "\x1b[1;36m";

constexpr int KEY_F2 = 316;

// One key from the sysop (a BIOS code) or one chunk from the caller.
struct Turn {
  int local_code;  // 0 for the caller's turn
  std::string from_caller;
};

Turn sysop(int code) {
  return {code, ""};
}
Turn caller(std::string bytes) {
  return {0, std::move(bytes)};
}

struct ChatCase {
  const char* name;
  std::vector<Turn> turns;
  std::string to_caller;  // between the opening and the closing
  std::string on_console;
};

void PrintTo(const ChatCase& c, std::ostream* os) {
  *os << c.name;
}

class ChatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.run.comm_port = 1;
    game.run.time_budget = 3600;
  }
  // The turns a second apart, then F1.
  void play(const std::vector<Turn>& turns) {
    double at = 0;
    for (const Turn& turn : turns) {
      at += 1;
      if (turn.local_code != 0) {
        env.console.press({turn.local_code}, at);
      } else {
        env.line.arrive(turn.from_caller, at);
      }
    }
    env.console.press({KEY_F1}, at + 1);
  }
  FakeEnv env;
};

class ChatExchange : public ChatTest, public ::testing::WithParamInterface<ChatCase> {};

TEST_P(ChatExchange, ShowsBothSidesInTheirColours) {
  play(GetParam().turns);
  sysop_chat();
  EXPECT_TRUE(game.run.redraw_requested);
  EXPECT_EQ(env.line.sent, OPENING + GetParam().to_caller + CLOSING);
  EXPECT_EQ(env.console.written, OPENING + GetParam().on_console + CLOSING);
}

INSTANTIATE_TEST_SUITE_P(
    Turns, ChatExchange,
    ::testing::Values(
        ChatCase{"ColourOnlyOnAChangeOfSpeaker",
                 {sysop('h'), sysop('i'), caller("y"), caller("o"), sysop('!')},
                 YELLOW + "hi" + CYAN + "yo" + YELLOW + "!",
                 YELLOW + "hi" + CYAN + "yo" + YELLOW + "!"},
        ChatCase{"ACallersChunkIsOnePiece", {caller("abc")}, CYAN + "abc", CYAN + "abc"},
        ChatCase{"EnterBreaksTheLineOnBothSides",
                 {sysop('a'), sysop('\r'), caller("b"), caller("\r"), sysop('\r')},
                 YELLOW + "a\r\n" + CYAN + "b\r\n" + YELLOW + "\r\n",
                 YELLOW + "a\r\n" + CYAN + "b\r\n" + YELLOW + "\r\n"},
        // The local screen erases; the caller's terminal only moves back.
        ChatCase{"BackspaceAndDelFromTheCaller",
                 {caller("ab"), caller("\b"), caller("\x7f")},
                 CYAN + "ab\b\b",
                 CYAN + "ab\b \b\b \b"},
        ChatCase{
            "BackspaceFromTheSysop", {sysop('a'), sysop('\b')}, YELLOW + "a\b", YELLOW + "a\b \b"},
        // Carrying the new colour, the backspace is not alone in its chunk.
        ChatCase{"BackspaceThatChangesTheSpeakerErasesNothing",
                 {sysop('a'), caller("\b")},
                 YELLOW + "a" + CYAN + "\b",
                 YELLOW + "a" + CYAN + "\b"},
        ChatCase{"OtherExtendedKeysAreTheCallersTurnWithNothing",
                 {sysop('a'), sysop(KEY_F2), sysop('b')},
                 YELLOW + "a" + CYAN + YELLOW + "b",
                 YELLOW + "a" + CYAN + YELLOW + "b"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(ChatTest, OnlyTheLocalF1EndsIt) {
  env.line.arrive("\x1bOP", 1);  // F1 typed by the caller is text
  env.console.press({KEY_F1}, 2);
  sysop_chat();
  EXPECT_EQ(env.line.sent, OPENING + CYAN + "\x1bOP" + CLOSING);
}

TEST_F(ChatTest, SilenceEndsTheRunAfter120SecondsFromTheLastKey) {
  const double start = env.clock.now;
  env.console.press({'a'}, 100);
  EXPECT_THROW(sysop_chat(), EndRun);
  EXPECT_NEAR(env.clock.now - start, 220, 0.01);
  EXPECT_EQ(game.run.ending_message, "\r\n  No activity time limit expired.\r\n");
  EXPECT_LE(env.clock.wait_calls, 4);  // it slept through, no spinning
}

TEST_F(ChatTest, ALostCarrierEndsTheRun) {
  env.line.drop_carrier(5);
  EXPECT_THROW(sysop_chat(), EndRun);
  EXPECT_NE(env.console.written.find("Loss of Carrier has been detected. -Shutting Down."),
            std::string::npos);
}

TEST_F(ChatTest, WithoutALineTheSysopTypesAlone) {
  game.run.comm_port = 0;
  play({sysop('a')});
  sysop_chat();
  EXPECT_EQ(env.console.written, OPENING + YELLOW + "a" + CLOSING);
  EXPECT_EQ(env.line.purges, 0);
}

}  // namespace
