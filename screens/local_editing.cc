// The editor's local routines. The key wait blocks in the platform's wait
// until the console has input, so an editor left open costs no processor
// time.
#include "screens/local_editing.h"

#include <cstddef>

#include "codecs/key_decoder.h"
#include "platform/env.h"
#include "screens/local_screen.h"

namespace {

constexpr int SCREEN_WIDTH = 80;
constexpr int KEY_BACKSPACE = 8;
// Nothing else is waited for, so the wait only needs to wake for a key.
constexpr double KEY_WAIT_SECONDS = 3600;

bool typeable(int key, bool digits_only) {
  if (digits_only) return key >= '0' && key <= '9';
  return key >= ' ' && key <= 255 && key != 127;
}

// The position just after the last character that is not a blank.
std::size_t end_of_text(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return end;
}

}  // namespace

void print_at_eol(std::string_view text, int row, int column, int attribute) {
  std::string line(text);
  const int end = column + static_cast<int>(text.size());
  if (end <= SCREEN_WIDTH) line.append(static_cast<std::size_t>(SCREEN_WIDTH + 1 - end), ' ');
  print_at(line, row, column, attribute);
}

int wait_local_key() {
  LocalConsole& console = *env().console;
  for (;;) {
    if (const int code = console.read_key()) return code;
    if (!console.interactive() || env().process->stop_requested()) return 0;
    env().waits->wait_for_input(KEY_WAIT_SECONDS);
  }
}

void hide_cursor() {
  env().console->hide_cursor();
}

int edit_field(std::string& text, int row, int column, int attribute, bool digits_only) {
  const std::size_t width = text.size();
  std::size_t at = 0;
  bool untouched = true;
  bool inserting = false;
  env().console->show_cursor();
  for (;;) {
    print_at(text, row, column, attribute);
    env().console->move_cursor(row, column + static_cast<int>(at));
    const int key = wait_local_key();
    if (key == 0 || key == KEY_ENTER || key == KEY_ESCAPE || key == KEY_CTRL_C) return key;
    const bool first_key = untouched;
    untouched = false;
    if (key == KEY_CODE_LEFT) {
      if (at > 0) --at;
    } else if (key == KEY_CODE_RIGHT) {
      if (at < width) ++at;
    } else if (key == KEY_CODE_HOME) {
      at = 0;
    } else if (key == KEY_CODE_END) {
      at = end_of_text(text);
    } else if (key == KEY_CODE_INSERT) {
      inserting = !inserting;
    } else if (key == KEY_BACKSPACE) {
      if (at > 0) {
        text.erase(--at, 1);
        text += ' ';
      }
    } else if (key == KEY_CODE_DELETE) {
      if (at < width) {
        text.erase(at, 1);
        text += ' ';
      }
    } else if (typeable(key, digits_only)) {
      if (first_key) text.assign(width, ' ');
      const char c = static_cast<char>(key);
      if (at < width && !inserting) {
        text[at++] = c;
      } else if (at < width && text.back() == ' ') {
        text.pop_back();
        text.insert(at++, 1, c);
      }
    } else {
      untouched = first_key;  // an ignored key changes nothing
    }
  }
}
