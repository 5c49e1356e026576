// The drop files that BBS hosts write, and what the door takes from each.
// The format follows the file's base name, case ignored: DOOR32.SYS (11
// lines), DOOR.SYS (52 lines, or the older 31), and any other name the
// 34-line file. Every format is mapped onto one record, DropFileCaller, so
// the door run never reads a line number of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/game_state.h"

enum class DropFileFormat { lines34, door32_sys, door_sys };

// Which name of a DOOR32.SYS or DOOR.SYS names the account (ZELMOR_NAME).
// The format's own choice, when the sysop makes none, is the name each host
// keeps unique: the handle of a DOOR32.SYS (line 7), the name of a DOOR.SYS
// (line 10; its line 36 is a chat handle that a caller may change at will on
// some hosts, and so could take over another caller's account with).
enum class NameChoice { format_default, handle, real };

// What the door needs to know about its caller, whatever file said it.
struct DropFileCaller {
  std::string name;  // upper case for the host formats, as the 34-line file has it
  bool remote = false;
  int port = 0;     // the serial port, when remote
  int socket = -1;  // DOOR32.SYS comm type 2: the inherited socket
  int32_t seconds_left = 0;
  bool ansi = false;
  double security_level = 0;
  double time_adjustment = 0;  // line 16 of the 34-line file; 0 elsewhere
  int node = 0;                // the BBS's node, where the file names it; 0 when not
  // Why the door must not take this file at all (not the format its name
  // says, nobody named, a time figure it cannot carry); "" when it may. A
  // refused file is never written back.
  std::string refusal;
  // DOOR32.SYS comm type 2 whose line 2 is no descriptor number: the line
  // the BBS meant cannot be opened, unless the sysop names it himself.
  std::string socket_fault;
};

// The largest time figure, in seconds either way, that the door carries: a
// file that says more is refused, so what goes back to the BBS is always
// its own figure plus the run's change (2^30 seconds are 34 years; no BBS
// hands out more).
constexpr double MAX_TIME_FIGURE_SECONDS = 1 << 30;

// The format of the drop file at `path`, by its base name.
DropFileFormat drop_file_format(std::string_view path);

// The file's lines without their ends (LF or CR LF), as many as it has.
std::vector<std::string> drop_file_text_lines(std::string_view content);

// The caller as the file in `content` describes him.
DropFileCaller read_drop_file_caller(DropFileFormat format, std::string_view content,
                                     NameChoice names);

// ZELMOR_NAME: "handle" or "real", case ignored; unset or empty is the
// format's default.
std::optional<NameChoice> name_choice_setting(const char* value);

// ZELMOR_TIME_RETURN, case ignored; unset or empty is the format's default
// (line16 for the 34-line file, none for the hosts' files). Nothing when
// the value is none of the four, or names a way back the file cannot
// carry (line16 is only the 34-line file's, doorsys only DOOR.SYS's,
// moduser only DOOR32.SYS's).
std::optional<TimeReturn> time_return_setting(const char* value, DropFileFormat format);

// The DOOR.SYS in `content` with line 18 = `seconds_left` and line 19 = its
// whole minutes (rounded down, so a negative figure stays negative); every
// other byte as it was, line ends and line count included. A file shorter
// than 19 lines gets empty CR LF lines up to 19.
std::string door_sys_with_time_left(std::string_view content, int64_t seconds_left);

// A numeric line's value: leading blanks skipped, reading stops at the first
// character that cannot continue a number, no number reads as 0.
double drop_file_number(const std::string& line);

// The nearest whole number, kept within +-2^30 so that later withdrawals and
// gifts added to a time budget cannot overflow 32 bits (2^30 seconds are 34
// years; no BBS hands out more).
int32_t nearest_int32(double value);
