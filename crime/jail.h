// The jail: a jailed caller may pay his way out of the time of this call and
// go free on probation, or goes back to the BBS and meets the same offer at
// his next visit.
#pragma once

// Sets leave_flag to false, then, for a caller in jail, makes the offer.
// leave_flag ends true when the caller stays in jail (no time to pay, or he
// said no) or his time ran out while the answer was awaited.
void jail_check(bool& leave_flag);

// Takes the first cell holding `prisoner` out of the jail; the cells behind
// it move up, so the empty cell ends up last. Nothing changes when no cell
// holds him.
void remove_from_jail(int prisoner);
