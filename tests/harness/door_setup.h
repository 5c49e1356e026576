// Ready-made door directories for the end-to-end tests: default settings
// naming the drop file, an empty account file and a drop file for one
// caller, and launch options for a caller on the line or at the console.
#pragma once

#include <map>
#include <string>

#include "tests/harness/program.h"

namespace harness {

inline constexpr const char* DROP_FILE = "DROP.DAT";

// The door's shortest pause, a fight text's flash; every other pause, and
// every wait for a key, is longer. A door that sat out any wait takes at
// least this long, while one that gives way at once takes a small part of
// it even on a loaded machine: timing checks compare with this, not with a
// figure of wall-clock time.
inline constexpr double SHORTEST_PAUSE_SECONDS = 1.0;

// The system date as the program sees it, mm-dd-yyyy.
std::string today();

// The 268 bytes of a default ZELMOR.CFG whose drop file is `drop_path`,
// with the day's maintenance done on `maintained_on` (by default today, so
// that a door run goes straight to its caller; "" makes it due).
std::string default_config(const std::string& drop_path = DROP_FILE,
                           const std::string& maintained_on = today());

// The drop file lines of a caller: name on line 2, line 5 = 1 and port 1 on
// line 6 when `on_line`, else line 5 = 0; `minutes` on line 7, TRUE on line
// 10, level 100 on line 11, 0 on line 16.
std::map<int, std::string> caller_lines(const std::string& name, bool on_line,
                                        const std::string& minutes = "60");

// Those lines as a whole 34-line drop file with CR LF line ends, for a fake
// file system.
std::string caller_drop_file(const std::string& name, bool on_line);

// The 58 bytes of an account of `name` with `balance` minutes (and in jail
// when `in_jail`), every other field 0.
std::string account_record(const std::string& name, int balance, int in_jail = 0);

// ZELMOR.CFG, an empty ZLMRUSER.DAT and the drop file.
void prepare_door(const ScratchDir& dir, const std::map<int, std::string>& drop_lines,
                  int line_count = 34);

// `zelmor RUN`, with the caller's line as COM1 when `on_line`.
LaunchOptions door_options(bool on_line);

}  // namespace harness
