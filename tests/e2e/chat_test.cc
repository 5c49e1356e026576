// The sysop chat in a real door run: the sysop at the controlling terminal
// presses F1 at the menu prompt and types with a caller on a second pty.
// Each key waits until it has shown before the next is typed, since the
// chat drops what arrives while it shows a key.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/door_setup.h"
#include "tests/harness/program.h"
#include "tests/harness/typing.h"

namespace {

using harness::Position;
using harness::Program;
using harness::ScratchDir;
using harness::Side;
using harness::VirtualScreen;

constexpr int YELLOW = 3;
constexpr int CYAN = 6;

void expect_colour(const VirtualScreen& screen, int row, int column, int fg) {
  EXPECT_EQ(screen.cell(row, column).fg, fg) << "row " << row << " column " << column;
  EXPECT_TRUE(screen.cell(row, column).bright) << "row " << row << " column " << column;
}

bool wait_for_cursor(Program& door, Side side, Position at) {
  return door.wait_until([&] { return door.screen(side).cursor() == at; });
}

bool wait_for_local_row(Program& door, int row, const std::string& text) {
  return door.wait_until([&] { return door.screen(Side::local).row_text(row) == text; });
}

// The chat throws away what the caller sent while it showed the last
// character, so a key from the line is typed again until it shows.
bool caller_types(Program& door, const std::string& key, const std::function<bool()>& shown) {
  return harness::type_until(door, Side::line, key, shown);
}
bool local_row_is(Program& door, int row, const std::string& text) {
  return door.screen(Side::local).row_text(row) == text;
}

TEST(SysopChat, BothSidesTypeAndF1BringsTheMainScreenBack) {
  ScratchDir dir;
  harness::prepare_door(dir, harness::caller_lines("JOHN DOE", true));
  Program door(dir, harness::door_options(true));
  ASSERT_TRUE(door.wait_for_row(Side::line, 24, "Select Command"));
  ASSERT_TRUE(door.wait_for_row(Side::local, 24, "Select Command"));

  door.type(Side::local, harness::keys::F1);
  ASSERT_TRUE(wait_for_local_row(door, 3, "You are now chatting with the SysOp..."));
  ASSERT_TRUE(door.wait_for_text(Side::line, "You are now chatting with the SysOp..."));
  EXPECT_TRUE(door.screen(Side::local).row_is_empty(24));  // the main screen is gone

  door.type(Side::local, "h");
  ASSERT_TRUE(wait_for_local_row(door, 4, "h"));
  door.type(Side::local, "i");
  ASSERT_TRUE(wait_for_local_row(door, 4, "hi"));
  ASSERT_TRUE(caller_types(door, "y", [&] { return local_row_is(door, 4, "hiy"); }));
  ASSERT_TRUE(caller_types(door, "o", [&] { return local_row_is(door, 4, "hiyo"); }));
  door.type(Side::local, harness::keys::ENTER);
  ASSERT_TRUE(wait_for_cursor(door, Side::local, {5, 1}));
  ASSERT_TRUE(caller_types(door, "o", [&] { return local_row_is(door, 5, "o"); }));
  ASSERT_TRUE(caller_types(door, "k", [&] { return local_row_is(door, 5, "ok"); }));
  ASSERT_TRUE(caller_types(door, "\x7f", [&] {  // the caller's backspace key
    return local_row_is(door, 5, "o") && door.screen(Side::local).cursor() == Position{5, 2};
  }));
  ASSERT_TRUE(caller_types(door, harness::keys::ENTER, [&] {
    return door.screen(Side::local).cursor() == Position{6, 1};
  }));

  const VirtualScreen& local = door.screen(Side::local);
  expect_colour(local, 4, 1, YELLOW);
  expect_colour(local, 4, 2, YELLOW);
  expect_colour(local, 4, 3, CYAN);
  expect_colour(local, 5, 1, CYAN);
  // The caller's terminal moved back over the k without erasing it.
  const VirtualScreen& line = door.screen(Side::line);
  const int chat_row = line.find_row("hiyo");
  ASSERT_NE(chat_row, 0) << line.dump();
  ASSERT_LT(chat_row, 24);
  EXPECT_EQ(line.row_text(chat_row + 1), "ok");
  EXPECT_EQ(line.cursor(), (Position{chat_row + 2, 1}));

  door.type(Side::local, harness::keys::F1);
  ASSERT_TRUE(door.wait_until([&] {
    return local.row_text(1).find("ZELLMOOR v0.9 Welcomes JOHN DOE") != std::string::npos &&
           local.row_text(24).find("Select Command") != std::string::npos &&
           line.row_text(1).find("ZELLMOOR v0.9 Welcomes JOHN DOE") != std::string::npos &&
           line.row_text(24).find("Select Command") != std::string::npos;
  }));

  // What the caller was sent: a colour only where the speaker changed, CR
  // LF for either Enter, a bare backspace for the DEL.
  const std::string& sent = door.raw(Side::line);
  const std::string opening = "You are now chatting with the SysOp...\r\n";
  const std::size_t from = sent.find(opening);
  const std::size_t to = sent.find("\x1b[1;37m\r\nChat mode terminated.\r\n\x1b[1;36m");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(harness::escape_bytes(sent.substr(from + opening.size(), to - from - opening.size())),
            harness::escape_bytes("\x1b[1;33mhi\x1b[1;36myo\x1b[1;33m\r\n\x1b[1;36mok\b\r\n"));

  door.type(Side::line, "Q");
  ASSERT_TRUE(door.wait_for_exit());
  EXPECT_EQ(door.exit_code(), 0);
}

}  // namespace
