// Whether the BBS takes back what the caller's time gains or loses here. A
// BBS that reads nothing back (ZELMOR_TIME_RETURN=none) would let a deposit
// cost nothing and a withdrawal be lost, so every command that moves minutes
// between the call time and the bank asks this first.
#pragma once

// The one line that refuses such a command, in bright red on the prompt line.
inline constexpr const char* NO_TIME_RETURN_TEXT =
    "This BBS does not take time back: your call time stays as it is.";

// True when the time change reaches the BBS (line 16 or DOOR.SYS).
bool bbs_takes_time_back();

// NO_TIME_RETURN_TEXT on the prompt line, for the given pause.
void show_no_time_return(double pause_seconds);
