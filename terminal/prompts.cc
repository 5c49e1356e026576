/*
 * Draws one-line messages through send_text, then waits: a key that ends pause_for_key stays
 * unread, while press_any_key consumes it.
 */
#include "terminal/prompts.h"

#include <string>

#include "terminal/input.h"
#include "terminal/output.h"

void show_status_line(std::string_view text, double pause_seconds) {
  // 79 blanks from column 2 reach column 80 and move the cursor, so the text positions it again.
  send_text(cursor_to(24, 2) + std::string(79, ' '));
  send_text(cursor_to(24, 2) + std::string(text));
  if (pause_seconds > 0) pause_for_key(pause_seconds);
}

void show_bright(int colour, std::string_view text, double pause_seconds) {
  show_status_line(ansi_colour(colour, 1) + std::string(text), pause_seconds);
}

bool press_any_key() {
  send_text(ansi_colour(6, 1) + "Press A Key To Continue");
  bool timed_out = false;
  get_key(&timed_out);
  return timed_out;
}
