// The libvterm wrapper behind VirtualScreen. libvterm keeps the colours of a
// cell as the SGR parameters chose them (palette index or default), which is
// what the checks compare against; nothing is converted to RGB.
#include "tests/harness/virtual_screen.h"

#include <vterm.h>

#include <cstdio>
#include <stdexcept>

#include "tests/harness/cp437_decode.h"

namespace harness {
namespace {

// Splits a libvterm colour into an index 0-7 and a bright flag.
void split_colour(const VTermColor& colour, bool is_default, int& index, bool& bright) {
  bright = false;
  // The default mark is tested first because libvterm keeps it beside the colour's type: a default
  // colour may also pass as indexed or RGB.
  if (is_default) {
    index = DEFAULT_COLOUR;
  } else if (VTERM_COLOR_IS_INDEXED(&colour)) {
    index = colour.indexed.idx;
    // Palette entries 8 to 15 are the bright half: 12 becomes index 4 with the bright flag.
    if (index >= 8 && index < 16) {
      index -= 8;
      bright = true;
    }
  } else {
    index = RGB_COLOUR;
  }
}

}  // namespace

VirtualScreen::VirtualScreen(int rows, int columns)
    : rows_(rows), columns_(columns), vterm_(vterm_new(rows, columns)) {
  if (vterm_ == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vterm_, 1);
  // libvterm keeps this pointer for its replies, so the object must stay at one address for as
  // long as the terminal lives.
  vterm_output_set_callback(vterm_, &VirtualScreen::write_reply, this);
  // The screen belongs to the terminal and goes with it in vterm_free; it needs no release of its
  // own.
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_reset(screen_, 1);
}

VirtualScreen::~VirtualScreen() {
  vterm_free(vterm_);
}

void VirtualScreen::feed(std::string_view utf8) {
  // Replies to queries are produced inside this call, so the reply handler runs before feed
  // returns.
  if (!utf8.empty()) vterm_input_write(vterm_, utf8.data(), utf8.size());
  vterm_screen_flush_damage(screen_);
}

void VirtualScreen::on_reply(std::function<void(std::string_view)> reply) {
  reply_ = std::move(reply);
}

void VirtualScreen::write_reply(const char* bytes, size_t length, void* self) {
  auto* screen = static_cast<VirtualScreen*>(self);
  if (screen->reply_) screen->reply_(std::string_view(bytes, length));
}

Cell VirtualScreen::cell(int row, int column) const {
  Cell result;
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    throw std::out_of_range("cell outside the screen");
  }
  VTermScreenCell raw{};
  // libvterm counts rows and columns from 0, so cell (1, 1) here is its (0, 0).
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
  result.text.clear();
  // A cell that was never written or has been erased holds no character; as a blank it keeps text
  // aligned with its columns.
  if (raw.chars[0] == 0) {
    result.text = " ";
  } else {
    // A cell can hold a base character followed by combining marks; the list ends at a zero or
    // when the array is full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
      append_utf8(result.text, raw.chars[i]);
    }
  }
  bool fg_bright = false;
  split_colour(raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg), result.fg, fg_bright);
  split_colour(raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg), result.bg, result.bg_bright);
  result.bold = raw.attrs.bold;
  // High intensity can come from a bright palette entry or from bold, so either one sets it; bold
  // alone leaves the index as it is.
  result.bright = fg_bright || result.bold;
  result.reverse = raw.attrs.reverse;
  result.blink = raw.attrs.blink;
  return result;
}

int VirtualScreen::attribute(int row, int column) const {
  // ANSI colour index -> PC colour number (red and blue, yellow and cyan
  // trade places).
  constexpr int PC_OF_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const Cell c = cell(row, column);
  // Both special values, default and RGB, are negative and would not fit the table, so they fall
  // back to light grey here and to black below.
  const int fg = c.fg >= 0 ? PC_OF_ANSI[c.fg] : 7;
  const int bg = c.bg >= 0 ? PC_OF_ANSI[c.bg] : 0;
  // Bright yellow on blue: ANSI 3 becomes 6, plus 8 is 14; ANSI 4 becomes 1, shifted to 16;
  // together 30, or 0x1E. Blink and a bright background are not counted.
  return (bg << 4) | fg | (c.bright ? 8 : 0);
}

std::string VirtualScreen::text_at(int row, int column, int length) const {
  std::string text;
  // A length that runs past the right edge is cut short there, while a bad row or a column below 1
  // still throws from cell.
  for (int c = column; c < column + length && c <= columns_; ++c) text += cell(row, c).text;
  return text;
}

std::string VirtualScreen::row_text(int row) const {
  std::string text = text_at(row, 1, columns_);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

Position VirtualScreen::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return Position{position.row + 1, position.col + 1};
}

int VirtualScreen::find_row(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    // Each row is searched by itself and without its trailing blanks, so text that wraps onto the
    // next row is not found.
    if (row_text(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

std::string VirtualScreen::dump() const {
  std::string out;
  // Blank rows are left out; the row numbers show where the text stands.
  for (int row = 1; row <= rows_; ++row) {
    if (row_is_empty(row)) continue;
    char number[16];
    std::snprintf(number, sizeof number, "%2d|", row);
    out += number;
    out += row_text(row);
    out += '\n';
  }
  Position at = cursor();
  out += "cursor at row " + std::to_string(at.row) + ", column " + std::to_string(at.column) + "\n";
  return out;
}

}  // namespace harness
