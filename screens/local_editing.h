// The configuration editor's own local-screen routines, beside print_centred
// and print_at: a row written to its end, a blocking wait for one local key,
// the text cursor, and the one-line field editor. They work on the sysop's
// console only; nothing here reaches a caller.
#pragma once

#include <string>
#include <string_view>

// Keys that end an edit field.
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_CTRL_C = 3;

// Like print_at, then the rest of the row blanked in the same attribute.
void print_at_eol(std::string_view text, int row, int column, int attribute);

// Blocks until the sysop presses a key and returns its code: 1-255 for a
// character (below 128 for a plain one), 256 + scan code for an extended
// key. Returns 0 when no key can come any more: the console hung up or a
// hang-up or stop signal arrived.
int wait_local_key();

// Makes the text cursor invisible.
void hide_cursor();

// Edits `text` in place at its own width, drawn at the 1-based row and
// column in `attribute`, with the cursor shown at the editing position.
// Typing overwrites (Insert switches to inserting, which never pushes a
// character out of the field); the first character typed before any other
// key replaces the old text as a whole. Left and Right move, Home and End
// jump to the start and to the end of the text, Backspace and Delete remove
// a character and the field fills with a blank at its end. With
// `digits_only` only 0-9 can be typed. Returns the key that ended the
// editing: KEY_ENTER, KEY_ESCAPE or KEY_CTRL_C, or 0 when the keyboard went
// away.
int edit_field(std::string& text, int row, int column, int attribute, bool digits_only);
