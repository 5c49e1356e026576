// Booking the caller: his account record, the BBS's side of his time
// (line 16 of the drop file, or the host's own way back: DOOR.SYS's time
// left, MODUSER.DAT's minute bank) and the jackpot in ZELMOR.CFG, the sides
// between which deposits, withdrawals, tickets, fees and wins move minutes.
// They are written payer first, and each write's result decides the next,
// so that a crash or a failed write can lose a move but never show it on
// both sides. Used by the exit path and by the checkpoints around another
// caller's account.
#pragma once

struct CallerBooking {
  bool account_written = false;
  bool drop_file_written = false;
  // False when the jackpot paid out but ZELMOR.CFG could not be saved, so
  // the account was written without the run's unbooked lottery moves.
  bool jackpot_booked = true;
};

// Writes slot 1 to ZLMRUSER.DAT, the drop file with line 16 = the BBS's
// figure at entry + the caller's time change so far (never a change counted
// twice), and ZELMOR.CFG (the door run's part). Each pair of sides has its
// payer, written before the account: the drop file when deposits outweigh
// withdrawals, ZELMOR.CFG when the jackpot in memory fell below the one on
// disk (a win was paid); otherwise the account pays and goes first. When a
// payer's write fails, the account is written without the moves that payer
// does not hold yet; when the account's write fails, each other side is
// written (again) without the account's unbooked moves: line 16 without
// their seconds, ZELMOR.CFG with the jackpot it held before; and when the
// drop file's write fails after the account's, the account is written
// again without the deposits and withdrawals. So what one side lacks the
// other lacks too.
CallerBooking book_caller();

// After the run's last booking, for the sysop's log: takes out of the
// run's tally the deposits and withdrawals that neither side holds, and
// leaves the time change (time_budget less time_budget_at_entry) at what
// the BBS was handed; when the drop file could not be written, no time
// change at all, nor the jail fees and the Sandman's minutes that only the
// caller's time held.
void tally_only_what_was_booked(const CallerBooking& booking);

// Writes the caller's own record, the drop file's time change and the
// jackpot as they stand (payer first, as book_caller does), before another
// caller's account is credited (a transfer) and after a robbery has written
// its victim, so a crash loses at most the operation in flight and never
// creates minutes. Returns true when the caller's record reached the
// account file: only then may another caller be credited.
bool checkpoint_caller();
