// The door run driver: entry checks in their order, the main command loop,
// and the one exit path. From the moment the in-use marker is ours
// (state_to_save) every way out saves the caller's account, the shared
// state and the time change for the BBS.
#include "startup/door_run.h"

#include <cmath>
#include <optional>
#include <string>

#include "crime/jail.h"
#include "crime/sandman.h"
#include "data/account_file.h"
#include "data/caller_booking.h"
#include "data/coding.h"
#include "data/config_file.h"
#include "data/drop_file.h"
#include "data/drop_file_formats.h"
#include "data/game_state.h"
#include "data/in_use_marker.h"
#include "data/sysop_log.h"
#include "maintenance/daily_maintenance.h"
#include "maintenance/maintenance_commit.h"
#include "platform/env.h"
#include "screens/main_screen.h"
#include "startup/menu_commands.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/prompts.h"

namespace {

// Ends the run from wherever the door stands; the top leaves through
// exit_to_bbs.
[[noreturn]] void leave_door(RunEnd end = RunEnd::none) {
  throw EndRun{end};
}

// The caller as the drop file describes him, and the way this BBS takes his
// time back; a setting that cannot apply ends the run before anything is
// taken.
DropFileCaller read_caller() {
  const std::string name = drop_file_name();
  const DropFileFormat format = drop_file_format(name);
  const std::optional<std::string> time_return = env().process->variable("ZELMOR_TIME_RETURN");
  const std::optional<TimeReturn> way_back =
      time_return_setting(time_return ? time_return->c_str() : nullptr, format);
  if (!way_back) {
    print_local("ZELMOR_TIME_RETURN=" + *time_return + " does not fit " + name +
                ". Terminating program.");
    print_local("Use line16 for the 34-line file, doorsys for DOOR.SYS, none for any drop file.");
    leave_door();
  }
  game.run.time_return = *way_back;
  const std::optional<std::string> name_setting = env().process->variable("ZELMOR_NAME");
  const std::optional<NameChoice> names =
      name_choice_setting(name_setting ? name_setting->c_str() : nullptr);
  if (!names) {
    print_local("ZELMOR_NAME=" + *name_setting +
                " is neither handle nor real. Terminating program.");
    leave_door();
  }
  return read_drop_file_caller(format, game.drop_file_text, *names);
}

constexpr std::string_view BRIGHT_YELLOW = "\x1b[33;1m";

// Tells the caller (and so the local screen) why he cannot come in, and the
// sysop's log and standard error too, then ends the run.
[[noreturn]] void refuse_caller(std::string_view colour, std::string_view text) {
  send_text(std::string(colour) + std::string(text) + std::string(CRLF));
  tell_sysop(text);
  leave_door();
}

// The settings, the drop file and the caller it describes, taken into the
// run; the caller's time starts.
DropFileCaller read_entry() {
  if (!load_config()) leave_door();
  if (!read_drop_file()) leave_door();
  const DropFileCaller caller = read_caller();
  game.run.comm_port = caller.remote ? caller.port : 0;
  game.run.ansi_enabled = caller.ansi;
  game.run.time_budget = caller.seconds_left;
  game.run.time_budget_at_entry = game.run.time_budget;
  game.run.time_adjustment_at_entry = caller.time_adjustment;
  game.run.security_level = caller.security_level;
  // ZELMOR_NODE, when set, wins: the sysop's own numbering of his nodes.
  if (game.run.node == 0) game.run.node = caller.node;
  start_time_accounting();
  return caller;
}

// The caller's line as the drop file hands it over.
void open_caller_line(const DropFileCaller& caller) {
  if (caller.socket >= 0) env().line->offer_socket(caller.socket);
  env().line->open(game.run.comm_port);
  // Nothing is taken yet (no marker, no account): the sysop learns why the
  // line failed, and the door leaves.
  if (const std::string error = env().line->open_error(); !error.empty()) {
    print_local(error + ". Terminating program.");
    leave_door();
  }
  // A loss before the first wait is remembered and handled there.
  if (game.run.comm_port > 0) hold_carrier_event();
}

// The checks at the door, then the in-use marker and the files settled
// under it; from its end on every way out saves the caller's state.
void take_the_door() {
  if (!game.run.ansi_enabled) refuse_caller("", "Sorry, ANSI is required...");
  send_text(std::string(CSI) + "2J");
  if (!env().files->readable(ACCOUNT_FILE_NAME))
    refuse_caller(BRIGHT_YELLOW, "User Data not found...Inform the sysop!");
  // Every booking would be lost, and a withdrawal would reach the BBS while
  // the account never shows it.
  if (!account_file_writable())
    refuse_caller(BRIGHT_YELLOW, "User Data cannot be written...Inform the sysop!");
  const InUse marker = take_in_use_marker();
  if (marker == InUse::other_node)
    refuse_caller(BRIGHT_YELLOW, "Sorry, program is currently in use on another node.");
  if (marker != InUse::ours) leave_door();
  // Only now: a maintenance that is still at work holds the marker, and the
  // caller is turned away above instead of waiting for its lock.
  if (!settle_maintenance_files()) {
    release_in_use_marker();
    leave_door();
  }
  // The settings were read before the marker was ours; a node that left in
  // between has saved newer counters (a new account among them), which this
  // run must go on from. The drop file path stays the one already used.
  if (config_changed_since_load()) {
    const FixedText<NAME_WIDTH> drop_file_path = game.drop_file_path;
    const bool reloaded = load_config();
    game.drop_file_path = drop_file_path;
    if (!reloaded) {
      release_in_use_marker();
      leave_door();
    }
  }
  game.run.state_to_save = true;
}

// The caller's account, found or opened for him in slot 1.
void open_account(const DropFileCaller& caller) {
  const int16_t accounts_before = config_value(CV_ACCOUNT_COUNT);
  account_find_or_create(1, caller.name);
  // The file is full (32,767 accounts) or would not take the record.
  if (user_slot(1).record_number == 0)
    refuse_caller(BRIGHT_YELLOW, "Sorry, no new account can be opened...Inform the sysop!");
  // The raised count is saved at once: a count lost to a later failure would
  // hand this caller's record to the next new caller.
  if (config_value(CV_ACCOUNT_COUNT) != accounts_before && !save_config()) leave_door();
}

// The way in: everything a door run does before the main loop.
void enter_door() {
  game.run.state_to_save = false;
  const DropFileCaller caller = read_entry();
  open_caller_line(caller);
  take_the_door();
  run_daily_maintenance();
  open_account(caller);
  choose_security_tier();
  lift_jackpot_to_minimum();
  show_title_screen();
}

// What the sysop must know when the exit could not book the caller.
void report_exit_booking(const CallerBooking& booking) {
  if (!booking.account_written && user_slot(1).record_number > 0)
    print_local("The account of " + user_slot(1).name.trimmed() + " could not be saved.");
  if (!booking.jackpot_booked && booking.account_written)
    print_local("The jackpot could not be saved; the account of " + user_slot(1).name.trimmed() +
                " was saved without this run's lottery.");
  if (booking.drop_file_written) return;
  const std::string name = drop_file_name();
  if (env().files->file_size(name) < 0)
    print_local(name + " file not found. Terminating program.");
  else
    print_local("Could not write " + name + ": the BBS keeps the caller's old time.");
}

void main_loop() {
  double last_sandman_check = env().clock->monotonic_seconds();
  bool redraw = true;
  while (!game.run.quit_requested) {
    if (redraw) {
      redraw = false;
      draw_main_screen();
    }
    game.run.redraw_requested = false;
    bool stays_in_jail = false;
    jail_check(stays_in_jail);
    if (stays_in_jail) leave_door(RunEnd::jail);
    show_status_line(
        ansi_colour(2, 1) + "Select Command [" + std::to_string(seconds_left() / 60) + " min] ", 0);
    const std::string key = get_key();
    if (game.run.redraw_requested) {
      redraw = true;
      game.run.redraw_requested = false;
      continue;
    }
    if (!key.empty()) run_menu_command(key[0]);
    // The sysop may also have chatted at a command's own key wait; the
    // screen the chat took over comes back at the next prompt.
    if (game.run.redraw_requested) redraw = true;
    if (!game.run.quit_requested) sandman_check(last_sandman_check);
  }
  if (game.run.end == RunEnd::none) game.run.end = RunEnd::quit;
}

}  // namespace

void choose_security_tier() {
  const double level = game.run.security_level;
  // Only tiers the caller meets compete, so a tier 1 set above his level
  // does not hide a lower tier that he meets; he gets tier 1 only when he
  // meets none.
  int met = 0;
  for (int i = 1; i <= 19; i += 2) {
    if (level >= config_value(i) && (met == 0 || config_value(i) > config_value(met))) met = i;
  }
  game.run.security_tier = met == 0 ? 1 : met;
}

void show_title_screen() {
  send_text(ansi_colour(7, 1) + std::string(CSI) + "9;26fZELLMOOR v0.9");
  pause_for_key(3);
}

void run_door() {
  enter_door();
  main_loop();
}

void exit_to_bbs() {
  game.run.exiting = true;
  stop_handling_wait_events();

  // The caller's screen is cleared; a message for the sysop that ended the
  // run stays on the local one, with the good-bye below it.
  const std::string clear = std::string(CSI) + "2J";
  if (game.run.sysop_message_on_screen)
    send_to_caller_only(clear);
  else
    send_text(clear);
  if (game.run.state_to_save) {
    // The booking saves the settings too, before the account when the
    // jackpot paid a win, after it when the caller paid into it.
    report_exit_booking(book_caller());
    release_in_use_marker();
  }
  if (game.run.end == RunEnd::none) game.run.end = RunEnd::refused;
  sysop_log_write(run_line_text());
  send_text(std::string(CRLF) + "  Exiting To BBS..." + std::string(CRLF));
  if (game.run.comm_port != 0) env().line->close();
}
