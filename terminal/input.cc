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

#include "data/game_state.h"
#include "platform/env.h"
#include "platform/print_local.h"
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
  throw CallerGone{CallerGoneReason::no_activity};
}

void on_carrier_loss() {
  print_local("Loss of Carrier has been detected. -Shutting Down.");
  throw CallerGone{CallerGoneReason::carrier_lost};
}

void on_time_expired(bool* timed_out) {
  if (timed_out) *timed_out = true;
  game.run.quit_requested = true;
  send_text(std::string(CRLF) + "  Your time has expired." + std::string(CRLF));
  throw CallerGone{CallerGoneReason::time_expired};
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

std::string read_line(int max_length, int min_length) {
  if (line_active()) enable_carrier_event();
  std::string text;
  for (;;) {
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
    std::string chunk =
        (code >= 1 && code <= 255) ? std::string(1, static_cast<char>(code)) : read_waiting_chars();
    // A cursor or function key: taken in, it would fill the field, and
    // echoed, it would move the caller's cursor.
    if (!chunk.empty() && chunk[0] == '\x1b') chunk.clear();
    const bool backspace = is_backspace(chunk);
    if (backspace) {
      chunk = "\b";  // what moves the caller's cursor back
      if (text.empty()) {
        chunk.clear();
      } else {
        // The local screen erases the character; the caller's terminal only
        // moves back, as it always did.
        env().console->write("\b ");
        text.pop_back();
      }
    }
    if (chunk == "\r") {
      if (static_cast<int>(text.size()) >= min_length) break;
      chunk.clear();
    }
    if (static_cast<int>(text.size()) >= max_length) chunk.clear();
    send_text(chunk);
    if (!backspace) {
      text += chunk;
      if (static_cast<int>(text.size()) > max_length)
        text = text.substr(text.size() - static_cast<std::size_t>(max_length));
    }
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
