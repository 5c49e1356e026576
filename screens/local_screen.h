// Writes straight into the local text screen (the sysop's console), for the
// usage screen and the configuration editor: nothing reaches a caller and no
// ANSI passes through the console copy.
#pragma once

#include <string_view>

// The text centred on a 1-based row: it starts at the 0-based column
// (80 - length) div 2, or column 0 when it is longer than the row.
void print_centred(std::string_view text, int row, int attribute);

// The text at a 1-based row and column. Neither call moves the cursor.
void print_at(std::string_view text, int row, int column, int attribute);
