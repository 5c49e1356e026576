// The configuration editor: its start, the main menu, the four group menus
// and the editing of one entry. It draws straight into the local text screen
// (print_centred, print_at, print_at_eol) in PC text attributes and reads the
// sysop's keys with wait_local_key. Edits live in memory until S; the save
// is the editor's own, so it stores the settings and keeps what a door run
// or maintenance changed in the file meanwhile.
#include "screens/config_editor.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <string>

#include "data/account_file.h"
#include "data/config_file.h"
#include "data/config_items.h"
#include "data/game_state.h"
#include "data/sysop_log.h"
#include "platform/env.h"
#include "screens/local_editing.h"
#include "screens/local_screen.h"
#include "terminal/output.h"

namespace {

// PC text attributes, all on black.
constexpr int ATTR_GREEN = 2;
constexpr int ATTR_LIGHT_GREY = 7;
constexpr int ATTR_LIGHT_CYAN = 11;
constexpr int ATTR_LIGHT_RED = 12;
constexpr int ATTR_YELLOW = 14;
constexpr int ATTR_WHITE = 15;

struct ConfigGroup {
  char key;
  const char* title;
  int first;  // editor positions, inclusive
  int last;
  int menu_row;  // of its entry in the main menu
};

constexpr ConfigGroup CONFIG_GROUPS[] = {
    {'A', "Securities", 1, 20, 12},
    {'B', "Paths, Accounts & Lottery", 21, 29, 13},
    {'C', "Time Cops & Booby Traps", 30, 36, 14},
    {'D', "Robbery Settings", 37, 44, 15},
};

// The main menu's other two entries; row 16 stays empty.
struct MainMenuEntry {
  int row;
  const char* text;
};

constexpr MainMenuEntry MAIN_MENU_EXITS[] = {
    {17, "[S] Save and Exit"},
    {18, "[X] Abort and Exit"},
};

constexpr int MAIN_MENU_COLUMN = 27;
constexpr int SUB_MENU_COLUMN = 18;
constexpr int FIRST_ENTRY_ROW = 3;
// Where save_config's report of a failed save appears, below the menu.
constexpr int SAVE_REPORT_ROW = 20;

// True when the settings are loaded or were created with the defaults;
// false when ZELMOR.CFG is there but not to be used (unreadable, damaged)
// or could not be created, which load_config or save_config has reported.
// A missing ZLMRUSER.DAT is created empty; `files_ready` is false when it
// could not be.
bool start_config_editor(bool& files_ready) {
  files_ready = true;
  if (!config_file_exists()) {
    set_default_config();
    if (!save_config(ConfigWriter::editor)) return false;
  } else if (!load_config()) {
    return false;  // unreadable or damaged: never replaced
  }
  FileSystem& files = *env().files;
  // create_new never truncates: an account file that is there, even one
  // this process cannot read, keeps every account.
  if (files.file_size(ACCOUNT_FILE_NAME) < 0 && !files.create_new(ACCOUNT_FILE_NAME)) {
    print_local("ZLMRUSER.DAT could not be created.");
    files_ready = false;
  }
  return true;
}

// The key as a menu letter: plain characters upper-cased, 0 for the rest.
char menu_letter(int key) {
  if (key < 1 || key >= 128) return 0;
  return static_cast<char>(std::toupper(key));
}

// Puts the menu line at the column and draws its letter again in yellow.
void print_menu_line(const std::string& line, int row, int column) {
  print_at(line, row, column, ATTR_LIGHT_GREY);
  print_at(line.substr(1, 1), row, column + 1, ATTR_YELLOW);
}

void draw_main_menu() {
  env().console->clear();
  print_centred("ZELLMOOR v0.9", 2, ATTR_LIGHT_CYAN);
  print_centred("Main Configuration Menu", 9, ATTR_WHITE);
  for (const ConfigGroup& group : CONFIG_GROUPS)
    print_menu_line("[" + std::string(1, group.key) + "] " + group.title, group.menu_row,
                    MAIN_MENU_COLUMN);
  for (const MainMenuEntry& entry : MAIN_MENU_EXITS)
    print_menu_line(entry.text, entry.row, MAIN_MENU_COLUMN);
}

std::string value_text(int row) {
  if (row == 1) return game.drop_file_path.full();
  return std::to_string(config_value(config_value_index(row)));
}

// One blank after the label.
int value_column(int row) {
  return static_cast<int>(game.config_items(row).label.trimmed().size()) + 23;
}

void show_entry_value(int row, int screen_row) {
  print_at_eol(value_text(row), screen_row, value_column(row), ATTR_GREEN);
}

void draw_sub_menu(const ConfigGroup& group) {
  env().console->clear();
  print_centred(group.title, 1, ATTR_WHITE);
  for (int p = group.first; p <= group.last; ++p) {
    std::string line = "[" + std::string(1, static_cast<char>('A' + p - group.first)) + "] ";
    line += game.config_items(game.config_menu_map(p)).label.full();
    print_menu_line(line, FIRST_ENTRY_ROW + p - group.first, SUB_MENU_COLUMN);
  }
  print_menu_line("[X] Exit To Previous Menu", FIRST_ENTRY_ROW + group.last - group.first + 2,
                  SUB_MENU_COLUMN);
  for (int p = group.first; p <= group.last; ++p)
    show_entry_value(game.config_menu_map(p), FIRST_ENTRY_ROW + p - group.first);
}

// The number in a numeric field: blanks ignored, nothing at all is 0.
std::optional<int> field_number(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  if (digits.empty()) return 0;
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

void edit_path(int screen_row) {
  std::string text = game.drop_file_path.full();
  if (edit_field(text, screen_row, value_column(1), ATTR_LIGHT_RED, false) == KEY_ENTER)
    game.drop_file_path.set(text);
  hide_cursor();
}

// Offers the field until it is left with Enter on a value in range, which
// is stored, or left any other way, which keeps the old value.
void edit_number(int row, int screen_row) {
  const ConfigItem& item = game.config_items(row);
  int16_t& setting = config_value(config_value_index(row));
  std::string text = std::to_string(setting);
  const std::size_t digits = std::to_string(item.maximum).size();
  if (text.size() < digits) text.resize(digits, ' ');
  while (edit_field(text, screen_row, value_column(row), ATTR_LIGHT_RED, true) == KEY_ENTER) {
    const std::optional<int> value = field_number(text);
    if (value && *value >= item.minimum && *value <= item.maximum) {
      setting = static_cast<int16_t>(*value);
      break;
    }
  }
  hide_cursor();
}

void run_sub_menu(const ConfigGroup& group) {
  draw_sub_menu(group);
  for (;;) {
    const int key = wait_local_key();
    if (key == 0) return;
    const char letter = menu_letter(key);
    if (letter == 'X') return;
    if (letter < 'A' || letter > 'Z') continue;
    const int n = letter - 'A' + 1;
    const int position = group.first + n - 1;
    if (position > group.last) continue;
    const int row = game.config_menu_map(position);
    const int screen_row = n + 2;
    if (row == 1) {
      edit_path(screen_row);
    } else {
      edit_number(row, screen_row);
    }
    show_entry_value(row, screen_row);
  }
}

}  // namespace

bool run_config_editor() {
  bool files_ready = false;
  if (!start_config_editor(files_ready)) return false;
  if (!env().console->interactive()) {
    if (files_ready)
      print_local("ZELMOR CONFIG needs the sysop's terminal; the data files are in place.");
    return files_ready;
  }
  hide_cursor();
  draw_main_menu();
  bool save_failed = false;  // and the sysop left without saving since
  for (;;) {
    const int key = wait_local_key();
    const char letter = key == 0 ? 'X' : menu_letter(key);
    if (letter == 'X') break;
    if (letter == 'S') {
      // A failed save says why below the menu and keeps the edits, so the
      // sysop can try again or abort.
      env().console->move_cursor(SAVE_REPORT_ROW, 1);
      save_failed = !save_config(ConfigWriter::editor);
      if (!save_failed) break;
      continue;
    }
    for (const ConfigGroup& group : CONFIG_GROUPS) {
      if (group.key != letter) continue;
      run_sub_menu(group);
      draw_main_menu();
    }
  }
  env().console->clear();
  return files_ready && !save_failed;
}
