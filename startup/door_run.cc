// The door run driver: entry checks in their order, the main command loop,
// and the one exit path. From the moment the in-use marker is ours
// (state_to_save) every way out saves the caller's account, the shared
// state and the time change for the BBS.
#include "startup/door_run.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crime/jail.h"
#include "crime/sandman.h"
#include "data/account_file.h"
#include "data/caller_booking.h"
#include "data/coding.h"
#include "data/config_file.h"
#include "data/drop_file.h"
#include "data/drop_file_formats.h"
#include "data/file_lock.h"
#include "data/game_state.h"
#include "data/in_use_marker.h"
#include "data/nodes.h"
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

// One of the words ZELMOR_TIME_RETURN takes, in any case.
bool time_return_word_known(std::string_view word) {
  std::string upper(word);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == "NONE" || upper == "LINE16" || upper == "DOORSYS" || upper == "MODUSER";
}

// A new account's minutes where the BBS takes no time back: enough for a
// robbery's protection, a transfer and a few lottery tickets on the first
// call.
constexpr int32_t DEFAULT_STARTING_BALANCE = 30;

// A number of minutes in a setting: decimal digits alone, at most 2^30.
// Nothing for anything else (unset, empty, a sign, blanks, a fraction).
std::optional<int32_t> minutes_setting(const char* value) {
  if (!value || !*value) return std::nullopt;
  int64_t minutes = 0;
  for (const char* c = value; *c; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    minutes = minutes * 10 + (*c - '0');
    if (minutes > (int64_t{1} << 30)) return std::nullopt;
  }
  return static_cast<int32_t>(minutes);
}

// Gives a new account its starting balance (within the cap on balances),
// a grant of the game's like the jackpot's minimum, and tells the sysop.
void grant_starting_balance() {
  UserSlot& caller = user_slot(1);
  // A damaged settings file may hold a cap below 0: then nothing is given.
  const int minutes =
      std::min<int>(game.run.starting_balance, config_value(CV_MAX_ACCOUNT_BALANCE));
  if (minutes <= 0) return;
  caller.balance = static_cast<int16_t>(minutes);
  game.run.seconds_granted += int64_t{60} * minutes;
  tell_sysop("New account " + caller.name.trimmed() + " starts with " + std::to_string(minutes) +
             " minutes (ZELMOR_STARTING_BALANCE): this BBS takes no time back.");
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
    const std::string setting = "ZELMOR_TIME_RETURN=" + *time_return;
    print_local(setting +
                (time_return_word_known(*time_return) ? " does not fit " + name
                                                      : std::string(" is not a setting it knows")) +
                ". Terminating program.");
    print_local(
        "Use line16 for the 34-line file, doorsys for DOOR.SYS, moduser for DOOR32.SYS, none for "
        "any drop file.");
    leave_door();
  }
  game.run.time_return = *way_back;
  if (*way_back == TimeReturn::moduser) {
    const std::optional<std::string> bank = env().process->variable("ZELMOR_MINUTE_BANK");
    const std::optional<int32_t> minutes = minutes_setting(bank ? bank->c_str() : nullptr);
    if (!minutes) {
      print_local(std::string("ZELMOR_TIME_RETURN=moduser needs the caller's minute bank in "
                              "ZELMOR_MINUTE_BANK (Synchronet's %M), ") +
                  (bank ? "but it is \"" + *bank + "\"" : "but it is not set") +
                  ". Terminating program.");
      leave_door();
    }
    game.run.minute_bank_at_entry = *minutes;
  }
  // Where no time goes back, a new account is given minutes to play with;
  // where it does, the caller deposits his own and the setting is not used.
  game.run.starting_balance = 0;
  if (*way_back == TimeReturn::none) {
    const std::optional<std::string> starting = env().process->variable("ZELMOR_STARTING_BALANCE");
    const std::optional<int32_t> balance = starting && !starting->empty()
                                               ? minutes_setting(starting->c_str())
                                               : DEFAULT_STARTING_BALANCE;
    if (!balance) {
      print_local("ZELMOR_STARTING_BALANCE=" + *starting +
                  " is not a number of minutes. Terminating program.");
      leave_door();
    }
    game.run.starting_balance = *balance;
  }
  const std::optional<std::string> nodes = env().process->variable("ZELMOR_NODES");
  const std::optional<bool> many = many_nodes_setting(nodes ? nodes->c_str() : nullptr);
  if (!many) {
    print_local("ZELMOR_NODES=" + *nodes + " is neither one nor many. Terminating program.");
    leave_door();
  }
  game.run.many_nodes = *many;
  const std::optional<std::string> name_setting = env().process->variable("ZELMOR_NAME");
  const std::optional<NameChoice> names =
      name_choice_setting(name_setting ? name_setting->c_str() : nullptr);
  if (!names) {
    print_local("ZELMOR_NAME=" + *name_setting +
                " is neither handle nor real. Terminating program.");
    leave_door();
  }
  DropFileCaller caller = read_drop_file_caller(format, game.drop_file_text, *names);
  if (!caller.refusal.empty()) {
    print_local(name + " is refused: " + caller.refusal + ". Terminating program.");
    leave_door();
  }
  // The sysop's own name for the line wins over a socket the file could
  // not name.
  const std::string line_setting = "ZELMOR_COM" + std::to_string(caller.port);
  if (const std::optional<std::string> line = env().process->variable(line_setting);
      !caller.socket_fault.empty() && (!line || line->empty())) {
    print_local("The caller's line cannot be opened: " + caller.socket_fault +
                ". Terminating program.");
    leave_door();
  }
  return caller;
}

// The node the drop file names, for the sysop's log, unless ZELMOR_NODE
// has named it: known as soon as the drop file can be read, so that even a
// refusal before the caller is read is logged with its node.
void note_node_of_drop_file(const std::string& content) {
  if (game.run.node != 0) return;
  const std::string name = drop_file_name();
  game.run.node = read_drop_file_caller(drop_file_format(name), content, NameChoice::handle).node;
}

// Before the settings are read, the drop file's path is known only when the
// host gave it (after RUN, or in ZELMOR_DROPFILE).
void note_node_before_settings() {
  const std::optional<std::string> setting = env().process->variable("ZELMOR_DROPFILE");
  if (game.run.drop_file_argument.empty() && (!setting || setting->empty())) return;
  if (const std::optional<std::string> content = env().files->read_file(drop_file_name()))
    note_node_of_drop_file(*content);
}

constexpr std::string_view BRIGHT_YELLOW = "\x1b[33;1m";

// Tells the caller (and so the local screen) why he cannot come in, and the
// sysop's log and standard error too, then ends the run. The exit shows the
// text after its clear screen.
[[noreturn]] void refuse_caller(std::string_view colour, std::string_view text) {
  game.run.ending_message = std::string(colour) + std::string(text) + std::string(CRLF);
  tell_sysop(text);
  leave_door();
}

// A local caller sits at the sysop's terminal; without one nobody could
// type, and the run would hold the door until the inactivity limit.
void refuse_local_run_without_terminal() {
  if (game.run.comm_port != 0 || env().console->visible()) return;
  print_local("A local log-on needs the sysop's terminal, and there is none. Terminating program.");
  leave_door();
}

// The settings, the drop file and the caller it describes, taken into the
// run; the caller's time starts.
DropFileCaller read_entry() {
  note_node_before_settings();
  if (!load_config()) leave_door();
  if (!read_drop_file()) leave_door();
  note_node_of_drop_file(game.drop_file_text);
  const DropFileCaller caller = read_caller();
  game.run.comm_port = caller.remote ? caller.port : 0;
  game.run.ansi_enabled = caller.ansi;
  game.run.time_budget = caller.seconds_left;
  game.run.time_budget_at_entry = game.run.time_budget;
  game.run.time_adjustment_at_entry = caller.time_adjustment;
  game.run.security_level = caller.security_level;
  start_time_accounting();
  refuse_local_run_without_terminal();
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

constexpr std::string_view IN_USE_TEXT = "Sorry, program is currently in use on another node.";

// The settings were read before this run was inside; a node that left in
// between has saved newer counters (a new account among them), which this
// run must go on from. The drop file path stays the one already used.
bool reload_config_if_changed() {
  if (!config_changed_since_load()) return true;
  const FixedText<NAME_WIDTH> drop_file_path = game.drop_file_path;
  const bool reloaded = load_config();
  game.drop_file_path = drop_file_path;
  return reloaded;
}

// With one node: the in-use marker and the files settled under it; from its
// end on every way out saves the caller's state.
void take_the_door_alone() {
  const InUse marker = take_in_use_marker();
  if (marker == InUse::other_node) refuse_caller(BRIGHT_YELLOW, IN_USE_TEXT);
  if (marker != InUse::ours) leave_door();
  // Callers of a door that lets several in may be inside: the marker alone
  // does not keep them out.
  if (enter_alone_if_shared() == Inside::busy) {
    release_in_use_marker();
    refuse_caller(BRIGHT_YELLOW, IN_USE_TEXT);
  }
  // Only now: a maintenance that is still at work holds the marker, and the
  // caller is turned away above instead of waiting for its lock.
  if (!settle_maintenance_files() || !reload_config_if_changed()) {
    release_in_use_marker();
    leave_door();
  }
  game.run.state_to_save = true;
}

// With several nodes: the day's maintenance runs only when nobody else is
// inside; then the run shares ZELMNODE.LCK with the others.
void take_the_door_among_others() {
  Inside inside = enter_alone();
  if (inside == Inside::alone) {
    if (!settle_maintenance_files() || !reload_config_if_changed()) leave_door();
    run_daily_maintenance();
    leave_inside();
  }
  if (inside != Inside::failed) inside = enter_shared();
  if (inside == Inside::busy || (inside == Inside::shared && !no_single_node_inside()))
    refuse_caller(BRIGHT_YELLOW, IN_USE_TEXT);
  // A maintenance killed after its commit leaves its renames to whoever
  // comes in next, and those who waited for it come in at once, sharing.
  if (inside != Inside::shared || !settle_maintenance_files() || !reload_config_if_changed())
    leave_door();
}

// The checks at the door, then the door taken, alone or among others.
void take_the_door() {
  if (!game.run.ansi_enabled) refuse_caller("", "Sorry, ANSI is required...");
  send_text(std::string(CSI) + "2J");
  // Every booking would be lost, and a withdrawal would reach the BBS while
  // the account never shows it. A file the door may write is there too, so
  // the usual case takes one open.
  if (!account_file_writable()) {
    if (!env().files->readable(ACCOUNT_FILE_NAME))
      refuse_caller(BRIGHT_YELLOW, "User Data not found...Inform the sysop!");
    print_local(account_file_write_refusal());
    refuse_caller(BRIGHT_YELLOW, "User Data cannot be written...Inform the sysop!");
  }
  if (game.run.many_nodes)
    take_the_door_among_others();
  else
    take_the_door_alone();
}

// The caller's account, found or opened for him in slot 1; what the file
// holds of it is what his changes are measured from.
void find_or_open_account(const std::string& name) {
  const int16_t accounts_before = config_value(CV_ACCOUNT_COUNT);
  account_find_or_create(1, name);
  // The file is full (32,767 accounts) or would not take the record.
  if (user_slot(1).record_number == 0)
    refuse_caller(BRIGHT_YELLOW, "Sorry, no new account can be opened...Inform the sysop!");
  game.on_disk.caller = user_slot(1);
  // The raised count is saved at once: a count lost to a later failure would
  // hand this caller's record to the next new caller.
  if (config_value(CV_ACCOUNT_COUNT) != accounts_before) {
    if (!save_config()) leave_door();
    grant_starting_balance();
  }
}

// The caller's account in slot 1. With several nodes under the settings and
// account locks, with the account count as the file holds it, so two new
// callers at once get two records; then his account's marker, so he is
// inside on one node only.
void open_account(const DropFileCaller& caller) {
  if (!game.run.many_nodes) return find_or_open_account(caller.name);
  {
    const ConfigFileLock settings;
    const FileLock accounts(ACCOUNT_LOCK_FILE_NAME, ACCOUNT_LOCK_WAIT_SECONDS);
    if (!settings.held() || !accounts.held()) leave_door();
    refresh_shared_figures();
    find_or_open_account(caller.name);
  }
  const InUse marker = take_caller_marker();
  if (marker == InUse::other_node)
    refuse_caller(BRIGHT_YELLOW, "Sorry, you are already in the program on another node.");
  if (marker != InUse::ours) leave_door();
  game.run.time_budget_synced = game.run.time_budget;
  game.run.state_to_save = true;
}

// The way in: everything a door run does before the main loop.
void enter_door() {
  game.run.state_to_save = false;
  const DropFileCaller caller = read_entry();
  open_caller_line(caller);
  take_the_door();
  if (!game.run.many_nodes) run_daily_maintenance();
  open_account(caller);
  choose_security_tier();
  if (game.run.many_nodes) {
    // Two nodes that come in at once lift the jackpot once, not twice.
    const ConfigFileLock settings;
    refresh_shared_figures();
    lift_jackpot_to_minimum();
    if (settings.held() && shared_figures_changed()) save_config();
  } else {
    lift_jackpot_to_minimum();
  }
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

// What other nodes did meanwhile reaches the caller's record and the
// figures, and the fields that show them where they stand.
void look_at_other_nodes() {
  const auto figures_before = game.config_values.items;
  const bool record_changed = sync_caller();
  if (game.screen.panels_need_redraw) return;
  if (record_changed) {
    send_text(ansi_colour(6, 1));
    for (int field = FIELD_ACCOUNT_BALANCE; field <= FIELD_CURRENT_STATUS; ++field)
      show_field(field);
  }
  if (game.config_values.items == figures_before) return;
  if (game.screen.lower_panel == LOTTERY_INFORMATION) {
    send_text(ansi_colour(3, 1));
    for (int field = FIELD_TICKETS_SOLD_TODAY; field <= FIELD_CURRENT_JACKPOT; ++field)
      show_field(field);
  } else if (game.screen.lower_panel == CRIME_INFORMATION) {
    send_text(ansi_colour(1, 1));
    for (int field = FIELD_TOTAL_CRIMES_TODAY; field <= FIELD_ARRESTS_TODAY; ++field)
      show_field(field);
  }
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
    if (game.run.many_nodes) look_at_other_nodes();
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
  // run stays on the local one, with the good-bye below it. Why the run
  // ends comes after the clear, where it stays to be read.
  const std::string clear = std::string(CSI) + "2J";
  if (game.run.sysop_message_on_screen)
    send_to_caller_only(clear);
  else
    send_text(clear);
  if (game.run.end != RunEnd::carrier) send_text(game.run.ending_message);
  if (game.run.state_to_save) {
    // The booking saves the settings too, before the account when the
    // jackpot paid a win, after it when the caller paid into it.
    const CallerBooking booking = book_caller();
    report_exit_booking(booking);
    tally_only_what_was_booked(booking);
    if (game.run.many_nodes)
      release_caller_marker();
    else
      release_in_use_marker();
  }
  leave_inside();
  if (game.run.end == RunEnd::none) game.run.end = RunEnd::refused;
  sysop_log_write(run_line_text());
  send_text(std::string(CRLF) + "  Exiting To BBS..." + std::string(CRLF));
  if (game.run.comm_port != 0) env().line->close();
}
