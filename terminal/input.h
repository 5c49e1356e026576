// Input from the caller and the local keyboard. Every wait for the caller
// goes through get_key, read_line or pause_for_key (or the sysop chat),
// built on the waits' common ground in terminal/waits.h: the caller's time,
// the inactivity limit and the carrier watch, which they include for their
// users.
#pragma once

#include <string>

#include "terminal/waits.h"

// One key from the caller or the local keyboard. Ends the door run when the
// time runs out (setting *timed_out first), when the caller idles too long or
// the carrier is lost. F1 at the local keyboard opens the sysop chat and then
// returns an empty key. Control characters from the caller are ignored.
std::string get_key(bool* timed_out = nullptr);

// An edited line of at most max_length characters; Enter is taken only once
// min_length characters are there. The Enter key is not part of the result.
// Ends the door run as get_key does when the caller's time runs out. Keys
// that arrive together are taken one by one, as if each had come alone;
// what follows the Enter stays on the line for the next key read. A cursor
// or function key (an escape sequence, whole) is neither taken nor echoed,
// and Backspace erases the last character on both screens.
std::string read_line(int max_length, int min_length);

// Returns after `seconds` or as soon as a key is waiting; takes no key.
// Ends at once, too, when wait_should_end_now().
void pause_for_key(double seconds);
