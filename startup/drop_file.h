// The BBS's drop file: 34 text lines about the caller. Read at entry, written
// back at exit with only line 16 (the time adjustment) changed.
#pragma once

#include <string>

constexpr int DROP_FILE_DIRECTION_READ = 0;
constexpr int DROP_FILE_DIRECTION_WRITE = 1;

// Reads (direction 0) or rewrites (direction 1) the drop file. Returns true
// when the file existed; when it did not, says so on the local screen. The
// rewrite replaces the file in one step (a temporary file beside it, then a
// rename); a drop file that vanished during the run is not recreated.
bool drop_file_io(int direction);

// The drop file's name: ZELMOR_DROPFILE when set (each node of a multi-node
// BBS has its own), else drop_file_path without trailing blanks.
std::string drop_file_name();

// A numeric line's value: leading blanks skipped, reading stops at the first
// character that cannot continue a number, no number reads as 0.
double drop_file_number(const std::string& line);
