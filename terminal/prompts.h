// The one-line results and questions on row 24, and the key that ends a
// screen: drawing followed by a wait, so they stand above both the output
// helpers and the key waits.
#pragma once

#include <string_view>

// Blanks row 24 from column 2, writes the text there and, for a pause above
// 0, waits that long or until a key is waiting.
void show_status_line(std::string_view text, double pause_seconds);

// show_status_line with the text in the bright form of `colour`, as every
// one-line result and question is shown.
void show_bright(int colour, std::string_view text, double pause_seconds);

// "Press A Key To Continue" in bright cyan at the cursor, then one key, which
// is discarded. Returns the timed-out flag of the key wait.
bool press_any_key();
