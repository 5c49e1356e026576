// The payer-first booking of the caller's account, time and jackpot; see
// caller_booking.h. The run's ledgers of deposits and withdrawals and of
// lottery moves live in DoorRunValues; what line 16 and ZELMOR.CFG already
// hold is their "booked" part.
#include "data/caller_booking.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/drop_file.h"
#include "data/file_lock.h"
#include "data/game_state.h"
#include "data/moduser_file.h"
#include "platform/env.h"

namespace {

constexpr int LINE_TIME_ADJUSTMENT = 16;

int16_t to_int16(int value) {
  return static_cast<int16_t>(std::clamp<int>(value, INT16_MIN, INT16_MAX));
}

// Hands the BBS the caller's time with `seconds` of his time change so far:
// line 16 = the BBS's figure + `seconds`, DOOR.SYS lines 18 and 19 = the
// time he has left without the part of the change not in `seconds`, or
// MODUSER.DAT line 9 = `seconds` as whole minutes of his minute bank,
// rounded down so that a part minute is never handed out. A BBS that takes
// nothing back is given nothing.
bool write_time_change(int32_t seconds) {
  switch (game.run.time_return) {
    case TimeReturn::none:
      return true;
    case TimeReturn::doorsys: {
      // What the BBS gave, changed by `seconds`, less the time spent here.
      const double spent = env().clock->monotonic_seconds() - game.run.start_monotonic;
      const double left =
          std::floor(static_cast<double>(game.run.time_budget_at_entry) + seconds - spent);
      return drop_file_rewrite(
          door_sys_with_time_left(game.drop_file_text, static_cast<int64_t>(left)));
    }
    case TimeReturn::moduser: {
      const int32_t minutes = static_cast<int32_t>(std::floor(seconds / 60.0));
      return moduser_write(drop_file_name(), minutes);
    }
    case TimeReturn::line16:
      break;
  }
  // The file's own figure, not a clamp of it: entry refused any figure the
  // sum could not hold.
  game.drop_file_lines(LINE_TIME_ADJUSTMENT) = std::to_string(
      static_cast<int64_t>(std::nearbyint(seconds + game.run.time_adjustment_at_entry)));
  return write_drop_file();
}

// Moves the caller's slot holds that are not yet booked on their other side.
struct Moves {
  int32_t deposits = 0;
  int32_t withdrawals = 0;
  int32_t lottery = 0;  // won less paid in: what the jackpot owes the balance
};

// Writes the caller's record as it would stand without `left_out`; the slot
// itself keeps them for a later booking. With several nodes the record
// written is what the file holds with this run's changes put in, and the
// slot then holds it too, with `left_out` still on top.
bool write_account_without(const Moves& left_out) {
  UserSlot record = user_slot(1);
  record.balance =
      to_int16(record.balance - left_out.deposits + left_out.withdrawals - left_out.lottery);
  record.withdrawn_today = to_int16(record.withdrawn_today - left_out.withdrawals);
  if (!game.run.many_nodes) return account_write_record(record);
  UserSlot& caller = user_slot(1);
  const UserSlot kept = caller;
  caller = record;
  if (!account_merge(1, game.on_disk.caller, true)) {
    caller = kept;
    return false;
  }
  caller.balance = to_int16(caller.balance + (kept.balance - record.balance));
  caller.withdrawn_today =
      to_int16(caller.withdrawn_today + (kept.withdrawn_today - record.withdrawn_today));
  return true;
}

}  // namespace

CallerBooking book_caller() {
  DoorRunValues& run = game.run;
  const Moves unbooked{run.minutes_deposited - run.minutes_deposited_booked,
                       run.minutes_withdrawn - run.minutes_withdrawn_booked,
                       (run.minutes_won_from_jackpot - run.minutes_won_from_jackpot_booked) -
                           (run.minutes_paid_to_jackpot - run.minutes_paid_to_jackpot_booked)};
  const int32_t time_change = run.time_budget - run.time_budget_at_entry;
  const int32_t time_change_without_bank =
      time_change + 60 * (unbooked.deposits - unbooked.withdrawals);
  const int16_t jackpot_before = jackpot_on_disk();
  const bool time_pays = unbooked.deposits > unbooked.withdrawals;
  const bool jackpot_pays = config_value(CV_CURRENT_JACKPOT) < jackpot_before;
  CallerBooking booking;

  // The payers first: the BBS takes deposited minutes, and the jackpot on
  // disk gives up a win, before the account shows them.
  bool line_16_holds = false;  // line 16 holds the unbooked deposits and withdrawals
  bool config_holds = false;   // ZELMOR.CFG holds the jackpot in memory
  if (time_pays) line_16_holds = booking.drop_file_written = write_time_change(time_change);
  if (jackpot_pays) config_holds = save_config();
  Moves left_out;
  if (time_pays && !line_16_holds) {
    left_out.deposits = unbooked.deposits;
    left_out.withdrawals = unbooked.withdrawals;
  }
  if (jackpot_pays && !config_holds) left_out.lottery = unbooked.lottery;
  booking.jackpot_booked = !jackpot_pays || config_holds;
  booking.account_written = write_account_without(left_out);

  // Then the sides the account paid, or, when the account could not be
  // written, the payers again without what it lacks.
  if (!time_pays) {
    booking.drop_file_written =
        write_time_change(booking.account_written ? time_change : time_change_without_bank);
    line_16_holds = booking.drop_file_written && booking.account_written;
    // The BBS did not take the time: the account gives back what it took
    // for it. Should that fail too, the caller loses the move; nobody gains.
    if (booking.account_written && !booking.drop_file_written &&
        (unbooked.deposits != 0 || unbooked.withdrawals != 0)) {
      left_out.deposits = unbooked.deposits;
      left_out.withdrawals = unbooked.withdrawals;
      [[maybe_unused]] const bool taken_back = write_account_without(left_out);
    }
  } else if (line_16_holds && !booking.account_written &&
             write_time_change(time_change_without_bank)) {
    line_16_holds = false;
  }
  // With several nodes the count, the jail, the Great Orb and the day are
  // saved when they change: the file needs this run only for its figures.
  const bool config_needed = !run.many_nodes || shared_figures_changed();
  if (booking.account_written) {
    if (!jackpot_pays) config_holds = !config_needed || save_config();
  } else if (save_config_with_jackpot(jackpot_before)) {
    config_holds = false;
  }

  if (line_16_holds) {
    run.minutes_deposited_booked = run.minutes_deposited;
    run.minutes_withdrawn_booked = run.minutes_withdrawn;
  }
  if (config_holds) {
    run.minutes_paid_to_jackpot_booked = run.minutes_paid_to_jackpot;
    run.minutes_won_from_jackpot_booked = run.minutes_won_from_jackpot;
  }
  return booking;
}

bool checkpoint_caller() {
  return book_caller().account_written;
}

void tally_only_what_was_booked(const CallerBooking& booking) {
  DoorRunValues& run = game.run;
  const int32_t deposits = run.minutes_deposited - run.minutes_deposited_booked;
  const int32_t withdrawals = run.minutes_withdrawn - run.minutes_withdrawn_booked;
  run.tally.deposited -= deposits;
  run.tally.withdrawn -= withdrawals;
  if (!booking.drop_file_written) {
    // The BBS keeps the caller's old time: no change of it was booked.
    run.time_budget = run.time_budget_at_entry;
    run.tally.jail_fees = 0;
    run.tally.sandman_given = 0;
    run.tally.sandman_taken = 0;
    return;
  }
  run.time_budget += 60 * (deposits - withdrawals);
}

namespace {

bool anything_unbooked() {
  const DoorRunValues& run = game.run;
  if (static_cast<const UserRecord&>(user_slot(1)) != game.on_disk.caller) return true;
  if (run.time_budget != run.time_budget_synced) return true;
  if (run.minutes_deposited != run.minutes_deposited_booked ||
      run.minutes_withdrawn != run.minutes_withdrawn_booked ||
      run.minutes_paid_to_jackpot != run.minutes_paid_to_jackpot_booked ||
      run.minutes_won_from_jackpot != run.minutes_won_from_jackpot_booked)
    return true;
  return shared_figures_changed();
}

}  // namespace

bool sync_caller() {
  const UserRecord before = user_slot(1);
  if (anything_unbooked()) {
    const UserRecord own = user_slot(1);
    book_caller();
    game.run.time_budget_synced = game.run.time_budget;
    return static_cast<const UserRecord&>(user_slot(1)) != own;
  }
  account_merge(1, game.on_disk.caller, false);
  refresh_shared_figures();
  return static_cast<const UserRecord&>(user_slot(1)) != before;
}

bool book_move(const std::function<bool()>& move) {
  if (!game.run.many_nodes) return move();
  const ConfigFileLock settings;
  const FileLock accounts(ACCOUNT_LOCK_FILE_NAME, ACCOUNT_LOCK_WAIT_SECONDS);
  sync_caller();
  if (!move()) return false;
  book_caller();
  game.run.time_budget_synced = game.run.time_budget;
  return true;
}
