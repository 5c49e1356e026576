// Booking the caller: his account record and line 16 of the drop file, the
// two sides between which deposits and withdrawals move minutes. They are
// written payer first, and each write's result decides the next, so that a
// crash or a failed write can lose a move but never show it on both sides.
// Used by the exit path and by the checkpoint before another caller is
// credited.
#pragma once

struct CallerBooking {
  bool account_written = false;
  bool drop_file_written = false;
};

// Writes slot 1 to ZLMRUSER.DAT and the drop file with line 16 = the BBS's
// figure at entry + the caller's time change so far (never a change counted
// twice). The side that gives minutes up since the last booking goes first:
// the drop file when deposits outweigh withdrawals, else the account. When
// that write fails, the other side is written without the moves not yet
// booked (the account without those deposits and withdrawals; line 16
// without their seconds), so what one side lacks the other lacks too.
CallerBooking book_caller();

// Writes the caller's own record and the drop file's time change as they
// stand, before another caller's account is credited (a transfer) and after
// a robbery has written its victim, so a crash loses at most the operation
// in flight and never creates minutes. Returns true when the caller's
// record reached the account file: only then may another caller be credited.
bool checkpoint_caller();
