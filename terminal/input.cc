// The waits. The DOS original polled the keyboard, the line and the clock in a
// tight loop; here every loop blocks in the platform's wait until input may
// have arrived or the nearest deadline that matters (time expiry, inactivity,
// the end of a pause) has come, so an idle door costs no processor time.
// The deadlines are on the monotonic clock: midnight and clock changes pass
// without effect.
#include "terminal/input.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "data/game_state.h"
#include "data/sysop_log.h"
#include "platform/env.h"
#include "platform/key_decoder.h"
#include "platform/signals.h"
#include "terminal/chat.h"
#include "terminal/output.h"

namespace {

struct WaitState {
  bool carrier_event_enabled = false;
  bool timer_on = false;
  double timer_started = 0;  // monotonic seconds when the inactivity count began
  bool handling_stopped = false;
};

WaitState waits;

double now() {
  return env().clock->monotonic_seconds();
}

bool line_active() {
  return game.run.comm_port != 0;
}

// Seconds until the caller's time counts as expired (seconds_left below the
// margin), for the wait's timeout.
double seconds_until_expiry() {
  return game.run.time_budget - EXPIRY_MARGIN_SECONDS - elapsed_seconds(game.run.start_monotonic);
}

bool time_expired() {
  return seconds_left() < EXPIRY_MARGIN_SECONDS;
}

// Waits for a key, also waking when the caller's time is up.
void wait_for_key_or_expiry() {
  wait_for_input_or_deadline(std::max(0.0, seconds_until_expiry()) + 0.001);
}

}  // namespace

bool port_chars_waiting() {
  return line_active() && env().port->port_chars_waiting();
}

std::string read_waiting_chars() {
  std::string chunk;
  while (port_chars_waiting()) chunk += env().port->port_read_char();
  return chunk;
}

void start_time_accounting() {
  const double time_of_day = env().clock->time_of_day();
  const double monotonic = now();
  const double whole_second = std::floor(time_of_day);
  game.run.start_time_of_day = static_cast<int32_t>(whole_second);
  game.run.start_monotonic = monotonic - (time_of_day - whole_second);
}

double elapsed_seconds(double start) {
  return now() - start;
}

int32_t seconds_left() {
  return static_cast<int32_t>(
      std::floor(game.run.time_budget - elapsed_seconds(game.run.start_monotonic)));
}

bool is_backspace(std::string_view chunk) {
  return chunk == "\b" || chunk == "\x7f";
}

bool wait_should_end_now() {
  if (stop_signal_received()) return true;
  if (!line_active()) return false;
  env().port->port_chars_waiting();  // lets the line notice a lost carrier
  return env().port->carrier_lost_event();
}

int local_key() {
  return env().console->read_key();
}

bool local_key_waiting() {
  return env().console->key_waiting();
}

void enable_carrier_event() {
  waits.carrier_event_enabled = true;
}

void hold_carrier_event() {
  waits.carrier_event_enabled = false;
}

void switch_inactivity_timer(bool on) {
  waits.timer_on = on;
  if (on) waits.timer_started = now();
}

void stop_handling_wait_events() {
  waits.handling_stopped = true;
}

void reset_wait_state() {
  waits = WaitState{};
}

void handle_wait_events() {
  if (waits.handling_stopped) return;
  // A hang-up or stop signal from the BBS counts as a lost carrier, also on a
  // local run, so the caller's state is saved on the way out.
  if (stop_signal_received()) on_carrier_loss();
  if (waits.carrier_event_enabled && line_active() && env().port->carrier_lost_event())
    on_carrier_loss();
  if (waits.timer_on && elapsed_seconds(waits.timer_started) >= INACTIVITY_SECONDS)
    on_no_activity();
}

void wait_for_input_or_deadline(double limit_seconds) {
  double timeout = limit_seconds;
  if (waits.timer_on) {
    const double until_inactive = INACTIVITY_SECONDS - elapsed_seconds(waits.timer_started);
    timeout = std::min(timeout, std::max(0.0, until_inactive));
  }
  env().clock->wait_for_input(std::max(0.0, timeout));
}

void on_no_activity() {
  send_text(std::string(CSI) + "2J" + std::string(CRLF) + "  No activity time limit expired." +
            std::string(CRLF));
  throw CallerGone{RunEnd::inactivity};
}

void on_carrier_loss() {
  print_local("Loss of Carrier has been detected. -Shutting Down.");
  throw CallerGone{RunEnd::carrier};
}

void on_time_expired(bool* timed_out) {
  if (timed_out) *timed_out = true;
  game.run.quit_requested = true;
  send_text(std::string(CRLF) + "  Your time has expired." + std::string(CRLF));
  throw CallerGone{RunEnd::time};
}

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
      if (port_chars_waiting()) break;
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
  if (held.empty()) held += env().port->port_read_char();
  size_t length = 1;
  if (held[0] == '\x1b') {
    while (decode_key(held).status == KeyStatus::partial) {
      if (!port_chars_waiting()) return std::exchange(held, {});
      held += env().port->port_read_char();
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
    if (line_active()) env().port->port_purge_input();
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
      if (port_chars_waiting()) break;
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
      while (!entered && (!held.empty() || port_chars_waiting()))
        entered = edit_line(text, take_line_key(held), max_length, min_length, echo);
    }
    send_text(echo);
  }
  if (line_active()) hold_carrier_event();
  return text;
}

void pause_for_key(double seconds) {
  const double started = now();
  for (;;) {
    if (port_chars_waiting() || local_key_waiting() || wait_should_end_now()) return;
    const double passed = elapsed_seconds(started);
    if (passed > seconds) return;
    env().clock->wait_for_input(seconds - passed + 0.001);
  }
}
