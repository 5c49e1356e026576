// Output to the caller and the local screen. Every text for the caller goes
// through send_text, which puts the same bytes on the line and on the local
// console, so the sysop sees what the caller sees.
#pragma once

#include <string>
#include <string_view>

// The colour numbers ansi_colour takes: the ANSI foreground colours.
enum AnsiColour : int {
  RED = 1,
  GREEN = 2,
  YELLOW = 3,
  BLUE = 4,
  MAGENTA = 5,
  CYAN = 6,
  WHITE = 7
};

// ESC "[" and CR LF.
inline constexpr std::string_view CSI = "\x1b[";
inline constexpr std::string_view CRLF = "\r\n";

// Sends the text on the line (when a port is open) and writes the same bytes
// to the local console. Adds nothing.
void send_text(std::string_view text);

// The text on the line only, leaving the local screen as it stands.
void send_to_caller_only(std::string_view text);

// CSI intensity ";" 30+colour "m".
std::string ansi_colour(int colour, int intensity);

// CSI row ";" column "f".
std::string cursor_to(int row, int column);

// One of the four box frames of the main screen (1 menu, 2 upper right,
// 3 lower right, 4 the tall right box).
void draw_frame(int kind);
