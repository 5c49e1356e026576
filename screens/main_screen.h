// The main screen: the menu, YOUR INFORMATION and the lower panel that shows
// the lottery or the crime figures, and the writer that puts one figure at
// its place. Commands that change a figure redraw it with show_field.
#pragma once

#include <string>

#include "data/game_state.h"

// Clears the screen and draws the header, the menu, YOUR INFORMATION and
// LOTTERY INFORMATION.
void draw_main_screen();

// Sends the title and contents of one panel into the box already drawn.
void draw_panel(PanelId panel);

// Writes the value of information field n (1-26) after its label, in the
// colour that is current.
void show_field(int n);

// Menu keys L and C: switch the lower panel (nothing is sent when it already
// shows and nothing covered the right-hand side).
void show_lottery_info();
void show_crime_info();

// The value text of field n before padding: " 120", "-3", " OK     ".
std::string field_value_text(int n);

// " OK     ", " IN JAIL", " PAROLED" or " WOUNDED": the last that applies.
std::string user_status_text(const UserRecord& user);

// Restores boxes 2 and 3 after the right-hand side was taken over.
void restore_lower_panel();
