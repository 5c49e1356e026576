// Help for the menu: the caller names a menu key and reads one to three
// lines about it in rows 22 to 24, below the boxes.
#pragma once

#include <array>
#include <string_view>

struct HelpEntry {
  char key;
  int line_count;  // 1 to 3; an empty line is a real line
  std::array<std::string_view, 3> lines;
};

// The entry of a menu key (upper case), or nothing when the key has none.
const HelpEntry* help_entry(char key);

// Menu key ?: asks which option, shows its lines until a key, then erases
// them. A key without help leaves the question on the prompt line.
void show_help();
