// The waits' common ground. The DOS original polled the keyboard, the line
// and the clock in a tight loop; here every loop blocks in the platform's
// wait until input may have arrived or the nearest deadline that matters
// (time expiry, inactivity, the end of a pause) has come, so an idle door
// costs no processor time. The deadlines are on the monotonic clock:
// midnight and clock changes pass without effect.
#include "terminal/waits.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "data/game_state.h"
#include "data/sysop_log.h"
#include "platform/env.h"
#include "terminal/output.h"

namespace {

double now() {
  return env().clock->monotonic_seconds();
}

// Seconds until the caller's time counts as expired (seconds_left below the
// margin), for the wait's timeout.
double seconds_until_expiry() {
  return game.run.time_budget - EXPIRY_MARGIN_SECONDS - elapsed_seconds(game.run.start_monotonic);
}

}  // namespace

bool line_active() {
  return game.run.comm_port != 0;
}

bool time_expired() {
  return seconds_left() < EXPIRY_MARGIN_SECONDS;
}

void wait_for_key_or_expiry() {
  wait_for_input_or_deadline(std::max(0.0, seconds_until_expiry()) + 0.001);
}

bool line_input_waiting() {
  return line_active() && env().line->input_waiting();
}

std::string read_waiting_chars() {
  std::string chunk;
  while (chunk.size() < KEY_CHUNK_LIMIT && line_input_waiting()) chunk += env().line->read_byte();
  // A flood (a paste, a hostile burst) is type-ahead beyond this, which
  // every key wait discards anyway; holding it all would grow without end.
  if (chunk.size() >= KEY_CHUNK_LIMIT) env().line->purge_input();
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
  if (env().process->stop_requested()) return true;
  if (!line_active()) return false;
  // The look for input is what lets the line notice a lost carrier; a
  // line with input waiting still has its caller.
  return !env().line->input_waiting() && env().line->carrier_lost();
}

int local_key() {
  return env().console->read_key();
}

bool local_key_waiting() {
  return env().console->key_waiting();
}

void enable_carrier_event() {
  game.run.waits.carrier_event_enabled = true;
}

void hold_carrier_event() {
  game.run.waits.carrier_event_enabled = false;
}

void switch_inactivity_timer(bool on) {
  game.run.waits.timer_on = on;
  if (on) game.run.waits.timer_started = now();
}

void stop_handling_wait_events() {
  game.run.waits.handling_stopped = true;
}

void handle_wait_events() {
  if (game.run.waits.handling_stopped) return;
  // A hang-up or stop signal from the BBS counts as a lost carrier, also on a
  // local run, so the caller's state is saved on the way out.
  if (env().process->stop_requested()) on_carrier_loss();
  if (game.run.waits.carrier_event_enabled && line_active() && env().line->carrier_lost())
    on_carrier_loss();
  if (game.run.waits.timer_on &&
      elapsed_seconds(game.run.waits.timer_started) >= INACTIVITY_SECONDS)
    on_no_activity();
}

void wait_for_input_or_deadline(double limit_seconds) {
  double timeout = limit_seconds;
  if (game.run.waits.timer_on) {
    const double until_inactive =
        INACTIVITY_SECONDS - elapsed_seconds(game.run.waits.timer_started);
    timeout = std::min(timeout, std::max(0.0, until_inactive));
  }
  env().waits->wait_for_input(std::max(0.0, timeout));
}

void on_no_activity() {
  game.run.ending_message =
      std::string(CRLF) + "  No activity time limit expired." + std::string(CRLF);
  throw EndRun{RunEnd::inactivity};
}

void on_carrier_loss() {
  print_local("Loss of Carrier has been detected. -Shutting Down.");
  throw EndRun{RunEnd::carrier};
}

void on_time_expired(bool* timed_out) {
  if (timed_out) *timed_out = true;
  game.run.quit_requested = true;
  game.run.ending_message = std::string(CRLF) + "  Your time has expired." + std::string(CRLF);
  throw EndRun{RunEnd::time};
}
