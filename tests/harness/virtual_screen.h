// One side's screen as a terminal shows it: libvterm interprets the bytes
// (UTF-8 in, ANSI sequences obeyed) and the harness reads back characters,
// colours and the cursor cell by cell. Rows and columns are 1-based, as in
// the program's own cursor sequences.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace harness {

// The colour index reported for a cell that still has the terminal's default
// colour, and for a direct RGB colour.
inline constexpr int DEFAULT_COLOUR = -1;
inline constexpr int RGB_COLOUR = -2;

// One character cell. `fg` and `bg` are ANSI colour indexes 0-7 (0 black,
// 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white); the bright
// variants (SGR 90-97 / 100-107) report the same index with `bright` or
// `bg_bright` set. `bright` is also set by bold (SGR 1), which is how the
// program asks for high intensity.
struct Cell {
  std::string text;  // the character as UTF-8; " " for an empty cell
  int fg = DEFAULT_COLOUR;
  int bg = DEFAULT_COLOUR;
  bool bright = false;
  bool bg_bright = false;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
};

struct Position {
  int row = 1;
  int column = 1;
  bool operator==(const Position&) const = default;
};

class VirtualScreen {
 public:
  VirtualScreen(int rows = 24, int columns = 80);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  // Feeds UTF-8 text with escape sequences; a character split across two
  // calls is joined.
  void feed(std::string_view utf8);
  // Where the terminal's answers to queries (cursor position reports and
  // the like) go; by default they are dropped.
  void on_reply(std::function<void(std::string_view)> reply);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // The whole row as UTF-8 without its trailing blanks.
  std::string row_text(int row) const;
  // `length` cells from (row, column) as UTF-8, blanks kept.
  std::string text_at(int row, int column, int length) const;
  Cell cell(int row, int column) const;
  // The cell's colours as the PC text attribute that draws them (low
  // nibble foreground, high nibble background, PC colour order, +8 for
  // high intensity); the terminal's default colours count as light grey on
  // black, attribute 7.
  int attribute(int row, int column) const;
  Position cursor() const;
  // The first row (1-based) whose text contains `text`, or 0.
  int find_row(std::string_view text) const;
  bool contains(std::string_view text) const { return find_row(text) != 0; }
  // True when every cell of the row is blank.
  bool row_is_empty(int row) const { return row_text(row).empty(); }
  // The rows that are not blank, numbered, and the cursor position: for
  // failure messages.
  std::string dump() const;

 private:
  static void write_reply(const char* bytes, size_t length, void* self);

  int rows_;
  int columns_;
  VTerm* vterm_;
  VTermScreen* screen_;
  std::function<void(std::string_view)> reply_;
};

}  // namespace harness
