// MODUSER.DAT: what a door hands back to a host that keeps a minute bank
// per caller and reads this file from the drop file's directory after the
// door (with its "Modify User Data" set). Each line changes one thing of
// the caller's record by the number it holds, and a blank line changes
// nothing, so the door writes only line 9: the minutes added to (or, signed
// with a minus, taken from) the caller's minute bank. The host clamps a
// bank taken below 0 at 0, and the bank's minutes count towards the call
// time already, so the door never takes more than the bank holds.
//
// Line | Content
// -----+------------------------------------------------------------------
// 1-8  | empty
// 9    | the net minutes, a decimal integer, "-" before a negative one
//
// Lines end with LF. The file is rewritten whole at each booking with the
// run's net change so far, so a later booking replaces an earlier one and
// no move is counted twice.
#pragma once

#include <cstdint>
#include <string>

// MODUSER.DAT in the directory of the drop file named `drop_file`.
std::string moduser_path(const std::string& drop_file);

// The file's bytes for a change of `minutes`.
std::string moduser_content(int32_t minutes);

// Writes moduser_content(minutes) to moduser_path(drop_file): the old file
// or the new one, never half of either. True when it reached the file.
bool moduser_write(const std::string& drop_file, int32_t minutes);
