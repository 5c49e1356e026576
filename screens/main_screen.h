// The main screen: the menu, YOUR INFORMATION and the lower panel that shows
// the lottery or the crime figures, and the writer that puts one figure at
// its place. Commands that change a figure redraw it with show_field.
#pragma once

#include <string>

#include "data/game_state.h"

// The information fields show_field writes: 1-10 YOUR INFORMATION, 11-17
// LOTTERY INFORMATION, 18-26 CRIME INFORMATION.
enum FieldNumber : int {
  FIELD_ACCOUNT_BALANCE = 1,
  FIELD_TIME_COPS = 2,
  FIELD_BOOBY_TRAPS = 3,
  FIELD_DAILY_COP_FEE = 4,
  FIELD_CRIMES_REMAINING = 5,
  FIELD_WITHDRAWN_TODAY = 6,
  FIELD_CURRENT_STATUS = 7,
  FIELD_MAX_POSSIBLE_SAVINGS = 8,
  FIELD_MAX_DAILY_WITHDRAWAL = 9,
  FIELD_MAX_ROBBERY_ATTEMPTS = 10,
  FIELD_TICKETS_COST = 11,
  FIELD_TICKETS_SOLD_TODAY = 12,
  FIELD_PAYOUTS_TODAY = 13,
  FIELD_CURRENT_JACKPOT = 14,
  FIELD_MATCH_3_PAYS = 15,
  FIELD_MATCH_2_PAYS = 16,
  FIELD_MATCH_1_PAYS = 17,
  FIELD_COP_COST = 18,
  FIELD_COP_RESALE_VALUE = 19,
  FIELD_CRIME_DAILY_COP_FEE = 20,
  FIELD_BOOBY_TRAP_COST = 21,
  FIELD_ROB_ATTEMPT_COST = 22,
  FIELD_TOTAL_CRIMES_TODAY = 23,
  FIELD_COPS_KILLED_TODAY = 24,
  FIELD_TIME_STOLEN_TODAY = 25,
  FIELD_ARRESTS_TODAY = 26,
};

// Clears the screen and draws the header, the menu, YOUR INFORMATION and
// LOTTERY INFORMATION.
// "ZELLMOOR v0.9 Welcomes <name>" on row 1 from column 2.
void show_header();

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
