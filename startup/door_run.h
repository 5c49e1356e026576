// A door run: one caller handed over by the BBS, from the drop file to the
// main menu and back. Every way out goes through exit_to_bbs.
#pragma once

// The whole door run. Never returns: every path ends in exit_to_bbs, also
// when a wait reports the caller gone (CallerGone).
[[noreturn]] void run_door();

// Saves the caller's account and the configuration (once the in-use marker
// is ours), removes the marker, hands the net time change back to the BBS in
// the drop file, says good-bye, closes the line and ends the program. Runs at
// most once.
[[noreturn]] void exit_to_bbs();

// The tier whose threshold is the highest not above the caller's level.
void choose_security_tier();

void show_title_screen();
