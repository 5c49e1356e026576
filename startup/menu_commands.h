// The main menu's command letters.
#pragma once

// Runs the command of the key's first character, upper-cased; any other
// character does nothing.
void run_menu_command(char key);
