// The shared output helpers, checked byte for byte.
#include "terminal/output.h"

#include <gtest/gtest.h>

#include "data/game_state.h"
#include "data/sysop_log.h"
#include "terminal/prompts.h"
#include "tests/fakes/fake_env.h"

namespace {

// Helpers write through the fake line and console, whose captured bytes are compared with literal
// escape sequences. A nonzero comm_port is what brings the line into play; without it output stays
// on the console.
TEST(AnsiColour, BuildsTheSgrSequence) {
  EXPECT_EQ(ansi_colour(2, 1), "\x1b[1;32m");
  EXPECT_EQ(ansi_colour(7, 0), "\x1b[0;37m");
  EXPECT_EQ(ansi_colour(6, 1), "\x1b[1;36m");
}

TEST(SendText, GoesToTheLineAndTheConsoleAlike) {
  FakeEnv env;
  game.run.comm_port = 1;
  send_text("\x1b[1;1fHi\xC4");
  EXPECT_EQ(env.line.sent, "\x1b[1;1fHi\xC4");
  EXPECT_EQ(env.console.written, env.line.sent);
}

TEST(SendText, LocalRunWritesOnlyTheConsole) {
  FakeEnv env;
  send_text("x");
  EXPECT_EQ(env.line.sent, "");
  EXPECT_EQ(env.console.written, "x");
}

TEST(PrintLocal, NeverReachesTheCaller) {
  FakeEnv env;
  // With a port set, an empty line capture proves print_local bypasses it, not merely that the run
  // is local.
  game.run.comm_port = 1;
  print_local("local");
  EXPECT_EQ(env.line.sent, "");
  EXPECT_EQ(env.console.written, "local\r\n");
}

TEST(StatusLine, BlanksRow24FromColumn2ThenWrites) {
  FakeEnv env;
  show_status_line("", 0);
  // 79 blanks from column 2 end at column 80; the second move returns the cursor for the text.
  EXPECT_EQ(env.console.written, "\x1b[24;2f" + std::string(79, ' ') + "\x1b[24;2f");
  const double start = env.clock.now;
  // The wait shows up as two seconds on the fake clock.
  show_status_line("Done!", 2);
  EXPECT_NEAR(env.clock.now - start, 2, 0.01);
}

TEST(DrawFrame, LowerRightBoxIsElevenLinesAtColumn28) {
  FakeEnv env;
  draw_frame(3);
  // 50 inner columns plus two borders span columns 28 to 79. The colour is sent once, with the top
  // row, and row 13 is the divider under the title row.
  const std::string h(50, '\xC4');
  const std::string blank = "\xB3" + std::string(50, ' ') + "\xB3";
  std::string expected = "\x1b[11;28f\x1b[0;37m\xDA" + h + "\xBF";
  expected += "\x1b[12;28f" + blank;
  expected += "\x1b[13;28f\xC3" + h + "\xB4";
  for (int row = 14; row <= 20; ++row) expected += "\x1b[" + std::to_string(row) + ";28f" + blank;
  expected += "\x1b[21;28f\xC0" + h + "\xD9";
  EXPECT_EQ(env.console.written, expected);
}

TEST(DrawFrame, MenuBoxIsTwentyFiveWide) {
  FakeEnv env;
  draw_frame(1);
  EXPECT_EQ(env.console.written.substr(0, 15), "\x1b[2;1f\x1b[0;37m\xDA\xC4");
  // 25 inner columns plus borders end at column 27, right beside the box starting at 28.
  EXPECT_NE(env.console.written.find("\x1b[21;1f\xC0" + std::string(25, '\xC4') + "\xD9"),
            std::string::npos);
}

}  // namespace
