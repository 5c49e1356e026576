// A door run: one caller handed over by the BBS, from the drop file to the
// main menu and back. Every way out goes through exit_to_bbs.
#pragma once

// The door run up to its end: returns when the caller quits, and throws
// EndRun wherever the run must end before (a refusal, the jail, a wait
// that found the caller gone). Either way the top then runs exit_to_bbs.
void run_door();

// Saves the caller's account and the configuration (once the in-use marker
// is ours), removes the marker, hands the net time change back to the BBS in
// the drop file, says good-bye and closes the line. The one exit of a door
// run, run once, after run_door.
void exit_to_bbs();

// The tier whose threshold is the highest not above the caller's level.
void choose_security_tier();

void show_title_screen();
