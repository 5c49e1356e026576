// The Great Orb: the hall of fame, the three greatest lottery wins and the
// three greatest robberies of all time, shown in the tall right-hand box.
#pragma once

// Menu key V: the Great Orb until a key, then the right-hand panels again.
void view_great_orb();

// The contents of the GREAT_ORB panel, under its two headings. An entry
// nobody has filled shows today's date and "Mr. Sandman", and keeps that
// date from now on. Loads the named accounts into slot 2.
void draw_great_orb_lists();
