// The waits' common ground: the caller's remaining time, the inactivity
// limit and the carrier watch. The inactivity limit and a lost carrier are
// acted on only inside the waits (get_key, read_line, pause_for_key and the
// sysop chat): between two looks at the keyboard, never while a screen is
// drawn or a file written.
//
// Every elapsed time here is measured on the monotonic clock, so a clock
// step or a daylight-saving switch neither takes time from the caller nor
// gives him any; the time of day is only remembered for what is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/game_state.h"

constexpr int INACTIVITY_SECONDS = 120;
constexpr int EXPIRY_MARGIN_SECONDS = 10;
constexpr int KEY_F1 = 315;

// Starts the caller's time: start_time_of_day is the time of day without
// its fraction, and the monotonic start is taken at the same moment, less
// that fraction, so the first second counts as the time of day shows it.
void start_time_accounting();

// Seconds (with fraction) since `start`, a reading of the monotonic clock.
double elapsed_seconds(double start);

// Whole seconds the caller may still stay: floor(time_budget - elapsed).
int32_t seconds_left();

// True for the caller's or the sysop's Backspace key: BS (8), or DEL (127),
// which many terminals send for it.
bool is_backspace(std::string_view chunk);

// True once the carrier is lost or a hang-up or stop signal came: every
// timed wait that does not handle these itself ends at once, so the exit
// path that saves the caller's state comes at the next wait for a key.
bool wait_should_end_now();

// True when the caller's line is open (a remote caller).
bool line_active();

// True once fewer than EXPIRY_MARGIN_SECONDS of the caller's time are left.
bool time_expired();

// Waits for input, the inactivity limit or the moment the caller's time
// is up, whichever comes first.
void wait_for_key_or_expiry();

// True when a line is open and has received characters not yet read.
bool line_input_waiting();
// The most of a burst that one read of the line takes in.
constexpr size_t KEY_CHUNK_LIMIT = 4096;
// Everything the line has waiting, read one character at a time, up to
// KEY_CHUNK_LIMIT characters; the rest of a longer burst is discarded.
std::string read_waiting_chars();

// The local keyboard without waiting: 0 none, 1-255 a character, 256 + scan
// code an extended key.
int local_key();
bool local_key_waiting();

// The carrier-lost event is held (remembered, not handled) except during the
// key waits; these switch it.
void enable_carrier_event();
void hold_carrier_event();

// The inactivity timer: on starts a full count, off cancels it.
void switch_inactivity_timer(bool on);

// Acts on an expired inactivity count or a lost carrier (or a hang-up signal)
// when they are due; called by every wait between two looks at the keyboard.
void handle_wait_events();

// Blocks until input may be waiting or the nearest deadline of the running
// wait (inactivity, `limit_seconds`) has come.
void wait_for_input_or_deadline(double limit_seconds);

// From the first step of the exit path on, no event is handled any more.
void stop_handling_wait_events();

// The handlers: each says why the session ends and throws EndRun with
// carrier, inactivity or time; the top catches it and leaves through the
// one exit path, so the waits need not know what leaving involves. The
// loss of carrier says so on the local screen at once; the others leave
// their text for the caller in game.run.ending_message, which the exit
// shows after its clear. on_time_expired also sets *timed_out (when given)
// and quit_requested.
[[noreturn]] void on_no_activity();
[[noreturn]] void on_carrier_loss();
[[noreturn]] void on_time_expired(bool* timed_out);
