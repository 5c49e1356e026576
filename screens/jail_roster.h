// The jail roster: who sits in the three cells, whom they tried to rob and
// how many cops they killed doing it.
#pragma once

// Menu key J: the roster until a key, then the right-hand panels again.
void show_jail_roster();

// The contents of the JAIL_ROSTER panel, ending with the key wait. Loads the
// prisoners' and victims' accounts into slot 2.
void draw_jail_roster();
