// The whole-log operations the tests check the notice file's rules with:
// the purge of one log image, a purge of ZELMOR.LOG in one replacement, and
// a seen mark flushed at once. The program itself purges in the daily
// maintenance's staged pass and flushes its marks in batches.
#pragma once

#include <string>
#include <string_view>

// The whole records of a log image that a purge on `today` keeps, in their
// order; a torn last record is dropped.
std::string purged_log(std::string_view log, std::string_view today);

// Purges ZELMOR.LOG (created empty when missing) in one replace_file, so a
// failure leaves the old log as it was.
void log_purge();

// log_mark_seen_unflushed, then flushed.
void log_mark_seen(int index);
