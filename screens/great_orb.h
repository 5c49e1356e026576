// The Great Orb: the hall of fame, the three greatest lottery wins and the
// three greatest robberies of all time, shown in the tall right-hand box.
#pragma once

// Menu key V: the Great Orb until a key, then the right-hand panels again.
void view_great_orb();
