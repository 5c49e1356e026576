// Whether the BBS takes back what the caller's time gains or loses here. A
// BBS that reads nothing back (ZELMOR_TIME_RETURN=none) would let a deposit
// cost nothing and a withdrawal be lost, so every command that moves minutes
// between the call time and the bank asks this first.
#pragma once

#include <cstdint>

// The one line that refuses such a command, in bright red on the prompt line.
inline constexpr const char* NO_TIME_RETURN_TEXT =
    "This BBS does not take time back: your call time stays as it is.";

// True when the time change reaches the BBS (line 16, DOOR.SYS or
// MODUSER.DAT).
bool bbs_takes_time_back();

// The most minutes the BBS can take back from the caller's time now: a host
// that takes them out of his minute bank (moduser) only has the bank's
// minutes at entry changed by what this run has handed it so far, and
// clamps a larger withdrawal at an empty bank, so a deposit above it would
// be credited here and never taken there. No limit (INT32_MAX) elsewhere.
int32_t minutes_the_bbs_can_take();

// NO_TIME_RETURN_TEXT on the prompt line, for the given pause.
void show_no_time_return(double pause_seconds);
