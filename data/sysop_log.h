// ZELMSYS.LOG: the sysop's log in the door directory. Plain text, one line
// an event, only ever appended, so that `tail -f` follows it and logrotate
// can move it away between two lines. Every line reaches the file in one
// append (a single write on a file opened with O_APPEND), so the lines of
// two nodes writing at the same moment never mix.
//
// A line is the date, the time, the node, the command word and a text,
// separated by single blanks and ended by LF:
//
//   2025-01-31 21:14:03 node=2 RUN ZELMOR.CFG file not found, terminating program.
//   2025-01-31 21:40:17 node=2 RUN end=quit caller="JOHN DOE" time=-240 deposited=5 ...
//
// Field  | What it holds
// -------+------------------------------------------------------------------
// date   | the system's local date, yyyy-mm-dd
// time   | the system's local time, hh:mm:ss
// node   | "node=" and the BBS node, or "node=-" when nothing names one
// word   | RUN, MAINT or CONFIG
// text   | a message for the sysop as the local screen shows it, or a run line
//
// A run line is the last line of every RUN and MAINT, and the only kind of
// line whose text begins "end=". Its fields are name=value pairs in a fixed
// order, all of them always present: end (quit, time, inactivity, carrier,
// jail or refused for RUN; maintained, not_due, failed or refused for
// MAINT), caller (the account's name in double quotes, or - before there is
// one), time (the net change of the caller's call time in seconds, signed),
// then the minutes of each kind that moved (RunTally, in its order). Control
// characters (C0, DEL and C1) in any text become '?', and a double quote in
// a name a single one, so a line stays one line and a name stays one field.
#pragma once

#include <string>
#include <string_view>

#include "data/game_state.h"

constexpr const char* SYSOP_LOG_FILE_NAME = "ZELMSYS.LOG";

// The whole line for `text`, stamped with the clock's date and time and
// the run's node and command word, ending in LF.
std::string sysop_log_line(std::string_view text);

// A message for the sysop alone, never for the caller: the text and a line
// end on the local screen, where the exit's clear leaves it standing, and
// tell_sysop. Files and start-up checks report through it.
void print_local(std::string_view text);

// A message for the sysop: a line in the sysop's log and, when the program
// has no local console, on standard error. For texts the caller's screen
// (and so the local one) already shows, and for print_local.
void tell_sysop(std::string_view text);

// Appends sysop_log_line(text) to ZELMSYS.LOG, on a line of its own even
// when the file's last line lacks its LF. A line that cannot be written is
// lost; the first loss of a run is told on standard error when the program
// has no screen.
void sysop_log_write(std::string_view text);

// The text of the run's line, from game.run: how it ended, the caller and
// what it moved.
std::string run_line_text();

// The word a run line gives for `end`.
std::string_view run_end_word(RunEnd end);
