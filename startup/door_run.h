// A door run: one caller handed over by the BBS, from the drop file to the
// main menu and back. Every way out goes through exit_to_bbs.
#pragma once

// The whole door run. Never returns: every path ends in exit_to_bbs.
[[noreturn]] void run_door();

// Saves the caller's account and the configuration (once the in-use marker
// is ours), removes the marker, hands the net time change back to the BBS in
// the drop file, says good-bye, closes the line and ends the program. Runs at
// most once; callable from any wait or handler.
[[noreturn]] void exit_to_bbs();

// Writes the caller's own record, the drop file's time change and the
// jackpot as they stand (payer first, see caller_booking.h), before another
// caller's account is credited (a transfer) and after a robbery has written
// its victim, so a crash loses at most the operation in flight and never
// creates minutes. Returns true when the caller's
// record reached the account file: only then may another caller be credited.
bool checkpoint_caller();

// The tier whose threshold is the highest not above the caller's level.
void choose_security_tier();

void show_title_screen();
void show_header();
