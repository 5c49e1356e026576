// The jail roster: who sits in the three cells, whom they tried to rob and
// how many cops they killed doing it.
#pragma once

// Menu key J: the roster until a key, then the right-hand panels again.
void show_jail_roster();
