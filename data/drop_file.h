// The BBS's drop file: 34 text lines about the caller. Read at entry, written
// back at exit with only line 16 (the time adjustment) changed.
#pragma once

#include <cstdint>
#include <string>

constexpr int DROP_FILE_DIRECTION_READ = 0;
constexpr int DROP_FILE_DIRECTION_WRITE = 1;

// Reads (direction 0) or rewrites (direction 1) the drop file.
//
// Reading returns true when the file was read; when it is missing, or there
// but unreadable (with the system's reason), the local screen says so.
//
// Rewriting returns true when the new lines reached the file the BBS reads,
// and says nothing (the caller knows whether this is the exit). A symlink is
// followed to its target; the target is replaced through a temporary file
// beside it, or rewritten in place when its directory is closed to us. A
// drop file that vanished during the run is not recreated.
bool drop_file_io(int direction);

// The drop file's name: ZELMOR_DROPFILE when set (each node of a multi-node
// BBS has its own), else drop_file_path without trailing blanks.
std::string drop_file_name();

// A numeric line's value: leading blanks skipped, reading stops at the first
// character that cannot continue a number, no number reads as 0.
double drop_file_number(const std::string& line);

// The nearest whole number, kept within +-2^30 so that later withdrawals and
// gifts added to a time budget cannot overflow 32 bits (2^30 seconds are 34
// years; no BBS hands out more).
int32_t nearest_int32(double value);
