// The one shared game state: every table the subsystems read and write
// directly, and the values that live for one door run. There is exactly one
// instance, `game`; a test resets it with reset_game_state(). (A test that
// interleaves several door runs in one process puts each run's state here
// in turn, while that run alone goes on.)
#pragma once

#include <cstdint>
#include <string>

#include "data/fixed_text.h"
#include "data/table.h"

constexpr int NAME_WIDTH = 42;
constexpr int DATE_WIDTH = 10;
constexpr int LOG_LINE_WIDTH = 48;
constexpr int DROP_FILE_LINE_COUNT = 34;

// Indexes into ConfigValues. 1..20 are the ten security tiers as pairs of
// (minimum level, Max Daily Withdrawal); the rest are named here.
enum ConfigIndex : int {
  CV_ACCOUNT_COUNT = 21,
  CV_MAX_ACCOUNT_BALANCE = 22,
  CV_MAX_TIME_COPS = 23,
  CV_MAX_BOOBY_TRAPS = 24,
  CV_MAX_ROBBERY_ATTEMPTS = 25,
  CV_MIN_JACKPOT = 26,
  CV_LOTTO_TICKET_COST = 27,
  CV_TIME_COP_COST = 28,
  CV_BOOBY_TRAP_COST = 29,
  CV_TIME_COP_DAILY_FEE = 30,
  CV_TIME_COP_RESALE_VALUE = 31,
  CV_ROBBERY_ATTEMPT_COST = 32,
  CV_MAX_ACCOUNT_STEALABLE = 33,
  CV_ARREST_SUCCESS_RATE = 34,
  CV_COP_ELUDE_CHANCE = 35,
  CV_COP_KILL_CHANCE = 36,
  CV_BOOBY_TRAP_TRIGGER_CHANCE = 37,
  CV_JAIL_FEE = 38,
  CV_SANDMAN_PERIOD = 39,
  CV_SANDMAN_CHANCE = 40,
  CV_RESERVED = 41,
  CV_LOTTO_MATCH_1_PAYOFF = 42,
  CV_LOTTO_MATCH_2_PAYOFF = 43,
  CV_LOTTO_MATCH_3_PAYOFF = 44,
  CV_TOTAL_CRIMES_TODAY = 45,
  CV_COPS_KILLED_TODAY = 46,
  CV_TIME_STOLEN_TODAY = 47,
  CV_ARRESTS_TODAY = 48,
  CV_TICKETS_SOLD_TODAY = 49,
  CV_PAYOUTS_TODAY = 50,
  CV_CURRENT_JACKPOT = 51,
};
constexpr int CONFIG_VALUE_COUNT = 51;

// Indexes into ItemFlags.
enum ItemIndex : int {
  ITEM_LOTTO_TIP = 1,
  ITEM_KEVLAR_VEST = 2,
  ITEM_IRON_GAUNTLETS = 3,
  ITEM_MINE_SWEEPER = 4,
  ITEM_LICENSE_TO_KILL = 5,
  ITEM_CAMOUFLAGE_CLOTHING = 6,
};

// One account as it stands in ZLMRUSER.DAT.
struct UserRecord {
  FixedText<NAME_WIDTH> name;
  int16_t balance = 0;
  int16_t time_cops = 0;
  int16_t booby_traps = 0;
  int16_t robberies_today = 0;
  int16_t in_jail = 0;
  int16_t paroled = 0;
  int16_t wounded = 0;
  int16_t withdrawn_today = 0;
  bool operator==(const UserRecord&) const = default;
};

// A loaded account and where it came from (0 = none).
struct UserSlot : UserRecord {
  int16_t record_number = 0;
};

struct JailCell {
  int16_t prisoner = 0;  // record number, 0 = empty cell
  int16_t victim = 0;
  int16_t cop_kills = 0;
};

struct GreatOrbWin {
  int16_t winner = 0;
  FixedText<DATE_WIDTH> date;
  int16_t minutes = 0;
};

struct GreatOrbRobbery {
  int16_t victim = 0;
  FixedText<DATE_WIDTH> date;
  int16_t minutes_lost = 0;
  int16_t cops_lost = 0;
  int16_t traps_lost = 0;
};

struct GreatOrb {
  Table<GreatOrbWin, 3> wins;
  Table<GreatOrbRobbery, 3> robberies;
};

// A row of the configuration editor's item table.
struct ConfigItem {
  FixedText<40> label;
  int16_t minimum = 0;
  int16_t maximum = 0;
  int16_t default_value = 0;
};

// The current log record: the notice last read or written.
struct LogRecord {
  int16_t owner = 0;
  int16_t seen = 0;
  FixedText<DATE_WIDTH> date;
  FixedText<5> time;
  Table<FixedText<LOG_LINE_WIDTH>, 3> text;
};

enum PanelId : int {
  MENU = 0,
  YOUR_INFORMATION = 1,
  LOTTERY_INFORMATION = 2,
  CRIME_INFORMATION = 3,
  GREAT_ORB = 4,
  JAIL_ROSTER = 5,
  LOGS_AND_REPORTS = 6,
};

// How this BBS takes back the caller's time change (ZELMOR_TIME_RETURN):
// line 16 of the 34-line file, lines 18 and 19 of DOOR.SYS, line 9 of a
// MODUSER.DAT beside a DOOR32.SYS (the minutes of the host's minute bank),
// or not at all.
enum class TimeReturn { line16, doorsys, moduser, none };

// How a run ended, for its line in the sysop's log. A door run ends by
// quit, time, inactivity, carrier or jail once the caller is inside, and
// is refused before; MAINT has maintained the day, found it done already,
// failed to save it, or was refused.
enum class RunEnd : int {
  none = 0,
  quit,
  time,
  inactivity,
  carrier,
  jail,
  refused,
  maintained,
  not_due,
  failed,
};

// The one way out of a run, thrown from wherever it must end (a wait that
// finds the caller gone, a refusal at the door, the jail) and caught at
// the top (run_program), which then leaves through the command's exit
// path. `end` says why; RunEnd::none leaves game.run.end as it is.
struct EndRun {
  RunEnd end = RunEnd::none;
};

// Every minute one run moved, each kind on its own, for the sysop's log.
// Each command adds to its figure at the point its move is committed; the
// figures only ever grow.
struct RunTally {
  int32_t deposited = 0;      // call time into the caller's account
  int32_t withdrawn = 0;      // the caller's account back into call time
  int32_t transferred = 0;    // the caller's account to other accounts
  int32_t bought = 0;         // the caller's account for time cops and booby traps
  int32_t sold = 0;           // released time cops back into the caller's account
  int32_t robbery_fees = 0;   // the caller's account into the jackpot
  int32_t stolen = 0;         // victims' accounts to the caller
  int32_t tickets = 0;        // the caller's account into the jackpot
  int32_t won = 0;            // the jackpot to the caller's account
  int32_t jail_fees = 0;      // call time, to get out of jail
  int32_t sandman_given = 0;  // the Sandman's minutes, into call time
  int32_t sandman_taken = 0;  // the Sandman's minutes, out of call time
  int32_t day_fees = 0;       // every account's cop fees, charged by the day's maintenance
};

// What the waits watch for (terminal/waits.h), started afresh with the run.
struct WaitWatch {
  bool carrier_event_enabled = false;
  bool timer_on = false;
  double timer_started = 0;  // monotonic seconds when the inactivity count began
  bool handling_stopped = false;
};

// Values that belong to one door run.
struct DoorRunValues {
  int comm_port = 0;
  bool ansi_enabled = false;
  int32_t time_budget = 0;           // seconds the caller may stay, from start_time_of_day
  int32_t time_budget_at_entry = 0;  // handed back to the BBS as a difference
  int32_t start_time_of_day = 0;     // whole seconds since midnight at entry
  // The monotonic clock at the same moment, less the fraction of the
  // starting second: time left is measured from here.
  double start_monotonic = 0;
  int security_tier = 1;       // odd ConfigValues index 1..19
  bool state_to_save = false;  // from the moment the in-use marker is ours
  bool quit_requested = false;
  bool redraw_requested = false;
  bool exiting = false;                 // the exit path has run
  double time_adjustment_at_entry = 0;  // line 16 as the BBS wrote it
  double security_level = 0;            // as the drop file gives it
  TimeReturn time_return = TimeReturn::line16;
  // moduser: the minutes in the caller's minute bank at entry
  // (ZELMOR_MINUTE_BANK), the most the host can take back from him.
  int32_t minute_bank_at_entry = 0;
  // none: the minutes a new account starts with (ZELMOR_STARTING_BALANCE).
  int starting_balance = 0;
  // ZELMOR_NODES=many: other callers may be inside at the same time, so
  // every shared record and figure is written as this run's changes to
  // what the file holds, never as a copy read earlier.
  bool many_nodes = false;
  int32_t time_budget_synced = 0;  // time_budget at the last look at the other nodes
  std::string drop_file_argument;  // RUN's drop file path; "" when none was given

  // The ledger of minutes moved between the caller's time and his balance
  // this run: deposits (time into the account) and withdrawals (back out).
  // Other time changes (the jail fee, the Sandman's minute) touch no
  // balance and are not in it. The "booked" pair is the part that line 16
  // of the drop file already holds. When one side of a booking cannot be
  // written, the other side is written without exactly the unbooked part,
  // so the account and the BBS's time never both hold a minute.
  int32_t minutes_deposited = 0;
  int32_t minutes_withdrawn = 0;
  int32_t minutes_deposited_booked = 0;
  int32_t minutes_withdrawn_booked = 0;

  // The ledger of minutes moved between the caller's balance and the
  // jackpot this run: paid in (tickets, robbery fees) and won (what the
  // wins credited to the balance). The "booked" pair is the part that
  // ZELMOR.CFG on disk already holds. When the jackpot paid out and
  // ZELMOR.CFG cannot be saved, the account is written without exactly the
  // unbooked part, so no win reaches the account while the jackpot on disk
  // still holds it.
  int32_t minutes_paid_to_jackpot = 0;
  int32_t minutes_won_from_jackpot = 0;
  int32_t minutes_paid_to_jackpot_booked = 0;
  int32_t minutes_won_from_jackpot_booked = 0;

  // Seconds the game's own rules handed out this run: the jackpot's minimum
  // lifting it, the Sandman's extra minute, a time cop resold. The books
  // (the accounts, the jackpot and the BBS's time) may grow by this and by
  // nothing else.
  int64_t seconds_granted = 0;

  // For the sysop's log (data/sysop_log.h): the command word, the BBS node
  // (0 when nothing names it), how the run ended and what it moved.
  std::string command;
  int node = 0;
  RunEnd end = RunEnd::none;
  RunTally tally;
  // A message for the sysop stands on the local screen and no clear has
  // wiped it since: the exit leaves the local screen as it is.
  bool sysop_message_on_screen = false;
  // Why the run ends, for the caller (and so the local screen): the exit
  // shows it after its clear screen, so that it stays to be read. Empty
  // when nobody is there to read it, or nothing needs saying.
  std::string ending_message;
  // The sysop has been told that ZELMSYS.LOG loses lines.
  bool sysop_log_loss_told = false;
  WaitWatch waits;
};

// What the right-hand side of the main screen shows.
struct ScreenState {
  PanelId lower_panel = LOTTERY_INFORMATION;
  bool panels_need_redraw = false;
};

// What this run last read or wrote of the records and figures other nodes
// change too: its own changes are what its tables hold beyond these.
struct OnDisk {
  UserRecord caller;                                 // slot 1's record
  Table<int16_t, CONFIG_VALUE_COUNT> config_values;  // ZELMOR.CFG's
};

struct GameState {
  // Kept in ZELMOR.CFG.
  FixedText<NAME_WIDTH> drop_file_path;
  Table<int16_t, CONFIG_VALUE_COUNT> config_values;
  FixedText<DATE_WIDTH> last_maintenance_date;
  GreatOrb great_orb;
  Table<JailCell, 3> jail_cells;

  // Kept in ZLMRUSER.DAT, one record at a time.
  Table<UserSlot, 2> user_slots;

  // Never saved.
  bool negative_prices_reported = false;  // the sysop has been told once
  Table<int16_t, 6> item_flags;
  Table<ConfigItem, 44> config_items;
  Table<int16_t, 44> config_menu_map;
  Table<std::string, DROP_FILE_LINE_COUNT> drop_file_lines;
  std::string config_file_stamp;  // ZELMOR.CFG as the settings were last read
  std::string drop_file_text;     // the drop file as read, byte for byte
  LogRecord current_log;
  OnDisk on_disk;
  DoorRunValues run;
  ScreenState screen;
};

extern GameState game;

// Every number zero and every text empty, as at program start.
void reset_game_state();

// Shorthands that read like the tables they name.
inline int16_t& config_value(int index) {
  return game.config_values(index);
}
inline UserSlot& user_slot(int slot) {
  return game.user_slots(slot);
}
inline int16_t& item_flag(int index) {
  return game.item_flags(index);
}

// Adds a credit of `amount` minutes (0 or more) to the balance. The cap
// ("Maximum Account Balance") stops what the credit adds; it never cuts a
// balance that already stood above a lowered cap, so a credit never lowers a
// balance. Returns the minutes that really reached the balance.
inline int credit_balance(UserSlot& slot, int amount) {
  const int before = slot.balance;
  int after = before + (amount > 0 ? amount : 0);
  const int cap = config_value(CV_MAX_ACCOUNT_BALANCE);
  if (after > cap) after = before > cap ? before : cap;
  if (after > INT16_MAX) after = INT16_MAX;
  slot.balance = static_cast<int16_t>(after);
  return after - before;
}

// Raises a counter that only grows (the day's statistics, tickets sold,
// payouts, the jackpot) by `amount`, stopping at 32767 instead of wrapping
// round in 16 bits.
inline void add_to_counter(int16_t& counter, int amount) {
  int sum = counter + amount;
  if (sum > INT16_MAX) sum = INT16_MAX;
  if (sum < INT16_MIN) sum = INT16_MIN;
  counter = static_cast<int16_t>(sum);
}

// Lifts the jackpot to its minimum when it stands below; the minutes that
// adds are granted by the rules, not paid by anyone.
inline void lift_jackpot_to_minimum() {
  int16_t& jackpot = config_value(CV_CURRENT_JACKPOT);
  if (jackpot >= config_value(CV_MIN_JACKPOT)) return;
  game.run.seconds_granted += 60 * (config_value(CV_MIN_JACKPOT) - jackpot);
  jackpot = config_value(CV_MIN_JACKPOT);
}

// The caller's Max Daily Withdrawal, from the tier chosen at entry.
inline int16_t max_daily_withdrawal() {
  return config_value(game.run.security_tier + 1);
}
