// The payer-first booking of the caller's account and time; see
// caller_booking.h. The run's ledger of deposits and withdrawals lives in
// DoorRunValues; what line 16 already holds is its "booked" part.
#include "startup/caller_booking.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "data/account_file.h"
#include "data/game_state.h"
#include "platform/env.h"
#include "startup/drop_file.h"

namespace {

constexpr int LINE_TIME_ADJUSTMENT = 16;

int16_t to_int16(int value) {
  return static_cast<int16_t>(std::clamp<int>(value, INT16_MIN, INT16_MAX));
}

// Hands the BBS the caller's time with `seconds` of his time change so far:
// line 16 = the BBS's figure + `seconds`, or DOOR.SYS lines 18 and 19 = the
// time he has left without the part of the change not in `seconds`. A BBS
// that takes nothing back is given nothing.
bool write_time_change(int32_t seconds) {
  switch (game.run.time_return) {
    case TimeReturn::none:
      return true;
    case TimeReturn::doorsys: {
      // What the BBS gave, changed by `seconds`, less the time spent here.
      const double spent = env().clock->monotonic_seconds() - game.run.start_monotonic;
      const double left = std::floor(game.run.time_budget_at_entry + seconds - spent);
      return drop_file_rewrite(door_sys_with_time_left(game.drop_file_text, nearest_int32(left)));
    }
    case TimeReturn::line16:
      break;
  }
  game.drop_file_lines(LINE_TIME_ADJUSTMENT) =
      std::to_string(nearest_int32(seconds + game.run.time_adjustment_at_entry));
  return drop_file_io(DROP_FILE_DIRECTION_WRITE);
}

// Writes the caller's record as it would stand without the unbooked
// deposits and withdrawals; the slot itself keeps them for a later booking.
bool write_account_without(int32_t deposits, int32_t withdrawals) {
  UserSlot& caller = user_slot(1);
  const UserSlot kept = caller;
  caller.balance = to_int16(caller.balance - deposits + withdrawals);
  caller.withdrawn_today = to_int16(caller.withdrawn_today - withdrawals);
  const bool written = account_write(1);
  caller = kept;
  return written;
}

}  // namespace

CallerBooking book_caller() {
  DoorRunValues& run = game.run;
  const int32_t deposits = run.minutes_deposited - run.minutes_deposited_booked;
  const int32_t withdrawals = run.minutes_withdrawn - run.minutes_withdrawn_booked;
  const int32_t time_change = run.time_budget - run.time_budget_at_entry;
  CallerBooking booking;
  bool time_fully_booked = false;
  if (deposits > withdrawals) {
    // The caller's time pays: the BBS takes the minutes before the account
    // shows them.
    booking.drop_file_written = write_time_change(time_change);
    time_fully_booked = booking.drop_file_written;
    booking.account_written =
        booking.drop_file_written ? account_write(1) : write_account_without(deposits, withdrawals);
  } else {
    // The account pays (or nothing moved): it is debited before the BBS
    // hands the minutes out.
    booking.account_written = account_write(1);
    const int32_t bank_seconds = 60 * (withdrawals - deposits);
    booking.drop_file_written =
        write_time_change(booking.account_written ? time_change : time_change - bank_seconds);
    time_fully_booked = booking.drop_file_written && booking.account_written;
  }
  if (time_fully_booked) {
    run.minutes_deposited_booked = run.minutes_deposited;
    run.minutes_withdrawn_booked = run.minutes_withdrawn;
  }
  return booking;
}
