// The door run driver: entry checks in their order, the main command loop,
// and the one exit path. From the moment the in-use marker is ours
// (state_to_save 2) every way out saves the caller's account, the shared
// state and the time change for the BBS.
#include "startup/door_run.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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
#include "platform/program_end.h"
#include "screens/main_screen.h"
#include "startup/menu_commands.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/prompts.h"

namespace {

constexpr int STATE_SAVES = 2;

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
  const char* time_return = std::getenv("ZELMOR_TIME_RETURN");
  const std::optional<TimeReturn> way_back = time_return_setting(time_return, format);
  if (!way_back) {
    const std::string setting = "ZELMOR_TIME_RETURN=" + std::string(time_return);
    print_local(setting +
                (time_return_word_known(time_return) ? " does not fit " + name
                                                     : std::string(" is not a setting it knows")) +
                ". Terminating program.");
    print_local(
        "Use line16 for the 34-line file, doorsys for DOOR.SYS, moduser for DOOR32.SYS, none for "
        "any drop file.");
    exit_to_bbs();
  }
  game.run.time_return = *way_back;
  if (*way_back == TimeReturn::moduser) {
    const char* bank = std::getenv("ZELMOR_MINUTE_BANK");
    const std::optional<int32_t> minutes = minutes_setting(bank);
    if (!minutes) {
      print_local(std::string("ZELMOR_TIME_RETURN=moduser needs the caller's minute bank in "
                              "ZELMOR_MINUTE_BANK (Synchronet's %M), ") +
                  (bank ? "but it is \"" + std::string(bank) + "\"" : "but it is not set") +
                  ". Terminating program.");
      exit_to_bbs();
    }
    game.run.minute_bank_at_entry = *minutes;
  }
  // Where no time goes back, a new account is given minutes to play with;
  // where it does, the caller deposits his own and the setting is not used.
  game.run.starting_balance = 0;
  if (*way_back == TimeReturn::none) {
    const char* starting = std::getenv("ZELMOR_STARTING_BALANCE");
    const std::optional<int32_t> balance =
        starting && *starting ? minutes_setting(starting) : DEFAULT_STARTING_BALANCE;
    if (!balance) {
      print_local("ZELMOR_STARTING_BALANCE=" + std::string(starting) +
                  " is not a number of minutes. Terminating program.");
      exit_to_bbs();
    }
    game.run.starting_balance = *balance;
  }
  const char* nodes = std::getenv("ZELMOR_NODES");
  const std::optional<bool> many = many_nodes_setting(nodes);
  if (!many) {
    print_local("ZELMOR_NODES=" + std::string(nodes) +
                " is neither one nor many. Terminating program.");
    exit_to_bbs();
  }
  game.run.many_nodes = *many;
  const char* name_setting = std::getenv("ZELMOR_NAME");
  const std::optional<NameChoice> names = name_choice_setting(name_setting);
  if (!names) {
    print_local("ZELMOR_NAME=" + std::string(name_setting) +
                " is neither handle nor real. Terminating program.");
    exit_to_bbs();
  }
  DropFileCaller caller = read_drop_file_caller(format, game.drop_file_text, *names);
  if (!caller.refusal.empty()) {
    print_local(name + " is refused: " + caller.refusal + ". Terminating program.");
    exit_to_bbs();
  }
  // The sysop's own name for the line wins over a socket the file could
  // not name.
  const std::string line_setting = "ZELMOR_COM" + std::to_string(caller.port);
  if (const char* line = std::getenv(line_setting.c_str());
      !caller.socket_fault.empty() && (line == nullptr || *line == '\0')) {
    print_local("The caller's line cannot be opened: " + caller.socket_fault +
                ". Terminating program.");
    exit_to_bbs();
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
  const char* setting = std::getenv("ZELMOR_DROPFILE");
  if (game.run.drop_file_argument.empty() && (setting == nullptr || *setting == '\0')) return;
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
  exit_to_bbs();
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

// Step 16: the caller's account in slot 1.
void find_or_create_caller(const std::string& name) {
  const int16_t accounts_before = config_value(CV_ACCOUNT_COUNT);
  account_find_or_create(1, name);
  // The file is full (32,767 accounts) or would not take the record.
  if (user_slot(1).record_number == 0)
    refuse_caller(BRIGHT_YELLOW, "Sorry, no new account can be opened...Inform the sysop!");
  game.on_disk.caller = user_slot(1);  // as the file holds it
  // The raised count is saved at once: a count lost to a later failure would
  // hand this caller's record to the next new caller.
  if (config_value(CV_ACCOUNT_COUNT) != accounts_before) {
    if (!save_config()) exit_to_bbs();
    grant_starting_balance();
  }
}

// Steps 13-16 with one node: the marker, the day's maintenance, the
// caller's account.
void enter_as_one_node(const std::string& name) {
  const InUse marker = take_in_use_marker();
  if (marker == InUse::other_node) refuse_caller(BRIGHT_YELLOW, IN_USE_TEXT);
  if (marker != InUse::ours) exit_to_bbs();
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
    exit_to_bbs();
  }
  game.run.state_to_save = STATE_SAVES;

  run_daily_maintenance();
  find_or_create_caller(name);
}

// The same with several nodes. The day's maintenance runs only when nobody
// else is inside; then the run shares ZELMNODE.LCK with the others. The
// caller's account is found, or created, under the settings and account
// locks with the account count as the file holds it, so two new callers at
// once get two records; and only one node at a time holds his account.
void enter_among_others(const std::string& name) {
  Inside inside = enter_alone();
  if (inside == Inside::alone) {
    if (!settle_maintenance_files() || !reload_config_if_changed()) exit_to_bbs();
    run_daily_maintenance();
    leave_inside();
  }
  if (inside != Inside::failed) inside = enter_shared();
  if (inside == Inside::busy || (inside == Inside::shared && !no_single_node_inside()))
    refuse_caller(BRIGHT_YELLOW, IN_USE_TEXT);
  // A maintenance killed after its commit leaves its renames to whoever
  // comes in next, and those who waited for it come in at once, sharing.
  if (inside != Inside::shared || !settle_maintenance_files() || !reload_config_if_changed())
    exit_to_bbs();
  {
    const ConfigFileLock settings;
    const FileLock accounts(ACCOUNT_LOCK_FILE_NAME, ACCOUNT_LOCK_WAIT_SECONDS);
    if (!settings.held() || !accounts.held()) exit_to_bbs();
    refresh_shared_figures();
    find_or_create_caller(name);
  }
  const InUse marker = take_caller_marker();
  if (marker == InUse::other_node)
    refuse_caller(BRIGHT_YELLOW, "Sorry, you are already in the program on another node.");
  if (marker != InUse::ours) exit_to_bbs();
  game.run.time_budget_synced = game.run.time_budget;
  game.run.state_to_save = STATE_SAVES;
}

// A local caller sits at the sysop's terminal; without one nobody could
// type, and the run would hold the door until the inactivity limit.
void refuse_local_run_without_terminal() {
  if (game.run.comm_port != 0 || env().console->visible()) return;
  print_local("A local log-on needs the sysop's terminal, and there is none. Terminating program.");
  exit_to_bbs();
}

// Steps 1-20 of a door run: everything before the main loop.
void enter_door() {
  game.run.state_to_save = 0;
  note_node_before_settings();
  if (!load_config()) exit_to_bbs();
  if (!drop_file_io(DROP_FILE_DIRECTION_READ)) exit_to_bbs();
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

  if (caller.socket >= 0) env().port->port_offer_socket(caller.socket);
  env().port->port_open(game.run.comm_port, 0, 0, 0, 0, 0, 0, 0);
  // Nothing is taken yet (no marker, no account): the sysop learns why the
  // line failed, and the door leaves.
  if (const std::string error = env().port->port_open_error(); !error.empty()) {
    print_local(error + ". Terminating program.");
    exit_to_bbs();
  }
  env().port->port_set_carrier_mode(2);
  // A loss before the first wait is remembered and handled there.
  if (game.run.comm_port > 0) hold_carrier_event();

  if (!game.run.ansi_enabled) refuse_caller("", "Sorry, ANSI is required...");
  send_text(std::string(CSI) + "2J");
  // Every booking would be lost, and a withdrawal would reach the BBS while
  // the account never shows it. A file the door may write is there too, so
  // the usual case takes one open.
  if (!account_file_writable()) {
    if (!env().files->exists(ACCOUNT_FILE_NAME))
      refuse_caller(BRIGHT_YELLOW, "User Data not found...Inform the sysop!");
    print_local(account_file_write_refusal());
    refuse_caller(BRIGHT_YELLOW, "User Data cannot be written...Inform the sysop!");
  }
  if (game.run.many_nodes)
    enter_among_others(caller.name);
  else
    enter_as_one_node(caller.name);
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
    if (stays_in_jail) {
      game.run.end = RunEnd::jail;
      exit_to_bbs();
    }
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
  try {
    enter_door();
    main_loop();
  } catch (const CallerGone& gone) {
    // The wait has told both screens why; what is left is the one exit.
    game.run.end = gone.end;
  }
  exit_to_bbs();
}

void exit_to_bbs() {
  if (game.run.exiting) end_program(0);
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
  if (game.run.state_to_save >= STATE_SAVES) {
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
  if (game.run.comm_port != 0) env().port->port_close();
  end_program(0);
}
