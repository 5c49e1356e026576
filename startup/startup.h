// The program's start: one command word chooses the configuration editor,
// a door run, the daily maintenance pass or the usage screen.
#pragma once

#include <string>
#include <string_view>

// The command tail with trailing, then leading blanks removed, in upper case.
std::string command_word(std::string_view command_tail);

// Runs the whole program on the installed platform for the given command
// tail (everything after the program name). Returns the exit status, which
// is always 0.
int run_program(std::string_view command_tail);

// The usage screen on the local console.
void show_usage_screen();
