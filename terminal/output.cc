// The shared output helpers. None keeps state: colour and cursor live in the
// terminals, so every drawing operation positions the cursor itself. The one
// thing remembered is whether a message for the sysop still stands on the
// local screen.
#include "terminal/output.h"

#include <string>

#include "data/game_state.h"
#include "data/sysop_log.h"
#include "platform/env.h"

namespace {
// Every screen is wiped by this one sequence.
constexpr std::string_view CLEAR_SCREEN = "\x1b[2J";
}  // namespace

void send_text(std::string_view text) {
  send_to_caller_only(text);
  env().console->write(text);
  if (text.find(CLEAR_SCREEN) != std::string_view::npos) game.run.sysop_message_on_screen = false;
}

void send_to_caller_only(std::string_view text) {
  if (game.run.comm_port != 0) env().line->send(text);
}

std::string ansi_colour(int colour, int intensity) {
  return std::string(CSI) + std::to_string(intensity) + ";" + std::to_string(30 + colour) + "m";
}

std::string cursor_to(int row, int column) {
  return std::string(CSI) + std::to_string(row) + ";" + std::to_string(column) + "f";
}

namespace {
struct FrameGeometry {
  int lines;
  int top;
  int left_column;
};

constexpr FrameGeometry FRAMES[] = {
    {20, 1, 1},    // 1: the menu
    {9, 1, 28},    // 2: YOUR INFORMATION
    {11, 10, 28},  // 3: LOTTERY or CRIME INFORMATION
    {20, 1, 28},   // 4: the tall right-hand box
};

constexpr char HORIZONTAL = '\xC4';
constexpr char TOP_LEFT = '\xDA';
constexpr char TOP_RIGHT = '\xBF';
constexpr char VERTICAL = '\xB3';
constexpr char LEFT_T = '\xC3';
constexpr char RIGHT_T = '\xB4';
constexpr char BOTTOM_LEFT = '\xC0';
constexpr char BOTTOM_RIGHT = '\xD9';
}  // namespace

void draw_frame(int kind) {
  const int inner_width = kind == 1 ? 25 : 50;
  const FrameGeometry& frame = FRAMES[kind - 1];
  const std::string line_run(inner_width, HORIZONTAL);
  for (int i = 1; i <= frame.lines; ++i) {
    std::string text = cursor_to(frame.top + i, frame.left_column);
    if (i == 1) {
      text += ansi_colour(7, 0) + TOP_LEFT + line_run + TOP_RIGHT;
    } else if (i == 3) {
      text += LEFT_T + line_run + RIGHT_T;
    } else if (i == frame.lines) {
      text += BOTTOM_LEFT + line_run + BOTTOM_RIGHT;
    } else {
      text += VERTICAL + std::string(inner_width, ' ') + VERTICAL;
    }
    send_text(text);
  }
}
