// The result lines the bank operations show on the prompt line, and the
// redraw of the caller's figures after a booking. Shared so that every
// operation says "Done!" and refuses in the same colours.
#pragma once

#include <initializer_list>
#include <string_view>

// The text in bright red on the prompt line, for the given pause.
void show_refusal(std::string_view text, double pause_seconds);

// The text in bright cyan on the prompt line, for the given pause.
void show_notice(std::string_view text, double pause_seconds);

// "Done!" in bright white on the prompt line, for the given pause.
void show_done(double pause_seconds);

// Bright cyan, then each field of YOUR INFORMATION in the order given.
void redraw_fields(std::initializer_list<int> fields);
