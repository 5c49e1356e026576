// The sysop chat. Both sides type onto one shared screen: each chunk goes to
// the caller and the local console at once, in the colour of whoever typed
// it, and the colour sequence goes out only when the speaker changes. The
// chat waits like the other key waits: it blocks until a key or the line
// wakes it, and a long silence or a hang-up ends the door run from inside
// it.
#include "terminal/chat.h"

#include <string>

#include "data/game_state.h"
#include "platform/env.h"
#include "terminal/output.h"
#include "terminal/waits.h"

namespace {

constexpr int SYSOP_COLOUR = 33;   // bright yellow
constexpr int CALLER_COLOUR = 36;  // bright cyan

// Blocks until the sysop presses a key or the caller's line has something,
// with the inactivity count running; returns the local key code, 0 when the
// line woke it.
int wait_for_either_side() {
  switch_inactivity_timer(true);
  int code = 0;
  for (;;) {
    code = local_key();
    if (code > 0 || line_input_waiting()) break;
    handle_wait_events();
    wait_for_input_or_deadline(INACTIVITY_SECONDS);
  }
  switch_inactivity_timer(false);
  return code;
}

}  // namespace

void sysop_chat() {
  game.run.redraw_requested = true;
  send_text(std::string(CSI) + "2J" + ansi_colour(7, 1) + std::string(CRLF) + std::string(CRLF) +
            "You are now chatting with the SysOp..." + std::string(CRLF));
  if (line_active()) enable_carrier_event();
  int speaker = 0;
  for (;;) {
    if (line_active()) env().line->purge_input();
    const int code = wait_for_either_side();
    if (code == KEY_F1) break;
    std::string chunk;
    std::string colour;
    if (code >= 1 && code <= 255) {
      chunk = std::string(1, static_cast<char>(code));
      if (speaker != SYSOP_COLOUR) {
        speaker = SYSOP_COLOUR;
        colour = ansi_colour(3, 1);
      }
    } else {
      chunk = read_waiting_chars();
      if (speaker != CALLER_COLOUR) {
        speaker = CALLER_COLOUR;
        colour = ansi_colour(6, 1);
      }
    }
    // Enter breaks the line on both screens even when it is the first key
    // of a new speaker and carries the colour in front of it.
    if (chunk == "\r") chunk = CRLF;
    if (is_backspace(chunk)) chunk = "\b";
    chunk = colour + chunk;
    // The local screen erases the character; the caller's terminal only
    // moves back. A backspace that brings a change of colour is not alone in
    // its chunk and gets no erase, as it always was.
    if (chunk == "\b") env().console->write("\b ");
    send_text(chunk);
  }
  if (line_active()) hold_carrier_event();
  send_text(ansi_colour(7, 1) + std::string(CRLF) + "Chat mode terminated." + std::string(CRLF) +
            ansi_colour(6, 1));
}
