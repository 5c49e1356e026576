// The key waits: one key, an edited line, a pause. Each is a loop over the
// waits' common ground (terminal/waits.h), which ends it when the caller is
// gone.
#include "terminal/input.h"

#include <string>
#include <utility>

#include "codecs/key_decoder.h"
#include "data/game_state.h"
#include "platform/env.h"
#include "terminal/chat.h"
#include "terminal/output.h"
#include "terminal/waits.h"

std::string get_key(bool* timed_out) {
  if (line_active()) enable_carrier_event();
  std::string key_text;
  if (timed_out) *timed_out = false;
  for (;;) {
    switch_inactivity_timer(true);
    int local_char = 0;
    bool expired = false;
    bool chat_ran = false;
    for (;;) {
      const int code = local_key();
      if (code >= 1 && code <= 254) {
        local_char = code;
        break;
      }
      if (code == KEY_F1) {
        switch_inactivity_timer(false);
        sysop_chat();
        chat_ran = true;
        break;
      }
      if (time_expired()) {
        expired = true;
        break;
      }
      if (line_input_waiting()) break;
      // Other extended keys and code 255 are ignored. The events are looked
      // at after the line, which is where a hang-up shows.
      handle_wait_events();
      if (code == 0) wait_for_key_or_expiry();
    }
    switch_inactivity_timer(false);
    if (chat_ran) break;
    if (expired) on_time_expired(timed_out);
    key_text = local_char ? std::string(1, static_cast<char>(local_char)) : read_waiting_chars();
    const auto first = static_cast<unsigned char>(key_text.empty() ? 0 : key_text[0]);
    if (!key_text.empty() && first >= 13 && first != 255) break;
    key_text.clear();  // a control character: wait again with a fresh count
  }
  if (line_active()) hold_carrier_event();
  return key_text;
}

namespace {

// Takes the next key from what the line holds, `held` first: one character,
// or an escape sequence whole as the key decoder delimits it, so that no
// byte of a cursor key reaches the line as text. The decoder may need the
// byte after a sequence to see where it ends; that byte stays in `held` for
// the next key. A sequence that the chunk cuts off is taken as it is.
std::string take_line_key(std::string& held) {
  if (held.empty()) held += env().line->read_byte();
  size_t length = 1;
  if (held[0] == '\x1b') {
    while (decode_key(held).status == KeyStatus::partial) {
      if (!line_input_waiting()) return std::exchange(held, {});
      held += env().line->read_byte();
    }
    length = decode_key(held).length;
  }
  std::string key = held.substr(0, length);
  held.erase(0, length);
  return key;
}

// One key of the line being edited, as if it had come alone; what it shows
// goes to `echo`. True when it is the Enter that ends the line.
bool edit_line(std::string& text, const std::string& key, int max_length, int min_length,
               std::string& echo) {
  // A cursor or function key: taken in, it would fill the field, and
  // echoed, it would move the caller's cursor.
  if (key.empty() || key[0] == '\x1b') return false;
  if (is_backspace(key)) {
    if (text.empty()) return false;
    text.pop_back();
    echo += "\b \b";  // erases the character on both screens
    return false;
  }
  if (key == "\r") return static_cast<int>(text.size()) >= min_length;
  if (static_cast<int>(text.size()) >= max_length) return false;
  text += key;
  echo += key;
  return false;
}

}  // namespace

std::string read_line(int max_length, int min_length) {
  if (line_active()) enable_carrier_event();
  std::string text;
  bool entered = false;
  while (!entered) {
    if (line_active()) env().line->purge_input();
    switch_inactivity_timer(true);
    int code = 0;
    bool expired = false;
    for (;;) {
      code = local_key();
      if (code > 0) break;
      // A caller who types a key now and then must not stay past his time.
      if (time_expired()) {
        expired = true;
        break;
      }
      if (line_input_waiting()) break;
      handle_wait_events();
      wait_for_key_or_expiry();
    }
    switch_inactivity_timer(false);
    if (expired) on_time_expired(nullptr);
    // A paste, a telnet client in line mode or a network that joins
    // segments brings several keys in one chunk; each is handled as if it
    // had come alone. What follows the Enter stays on the line for the next
    // key read.
    std::string echo;
    if (code >= 1 && code <= 255) {
      entered =
          edit_line(text, std::string(1, static_cast<char>(code)), max_length, min_length, echo);
    } else if (code == 0) {
      std::string held;
      while (!entered && (!held.empty() || line_input_waiting()))
        entered = edit_line(text, take_line_key(held), max_length, min_length, echo);
    }
    send_text(echo);
  }
  if (line_active()) hold_carrier_event();
  return text;
}

void pause_for_key(double seconds) {
  const double started = env().clock->monotonic_seconds();
  for (;;) {
    if (line_input_waiting() || local_key_waiting() || wait_should_end_now()) return;
    const double passed = elapsed_seconds(started);
    if (passed > seconds) return;
    env().waits->wait_for_input(seconds - passed + 0.001);
  }
}
