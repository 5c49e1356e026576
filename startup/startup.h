// The program's start: one command word chooses the configuration editor,
// a door run, the daily maintenance pass or the usage screen.
#pragma once

#include <string>
#include <string_view>

// The command tail with trailing, then leading blanks removed, in upper case.
std::string command_word(std::string_view command_tail);

// Runs the whole program on the installed platform for the given command
// tail (everything after the program name). `drop_file` is the path a host
// gave after RUN as a word of its own; it wins over every other drop file
// name. Returns the exit status: 0 for every door run, since a BBS may act
// on it; for CONFIG and MAINT 0 when they did their work or found it done,
// 1 when they failed or were refused; 2 for the usage screen.
int run_program(std::string_view command_tail, std::string_view drop_file = {});

// The drop file path in the program's arguments: the second of exactly two
// when the first is the word RUN; "" otherwise.
std::string drop_file_argument(int argc, const char* const* argv);

// The usage screen on the local console, or on standard error without one.
void show_usage_screen();
