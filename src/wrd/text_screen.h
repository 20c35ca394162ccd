#pragma once
// A text screen: a grid of character cells, each one byte with an attribute,
// a text window on it, a cursor inside the window and its visibility. A
// two-byte (Shift_JIS) character takes two cells, its lead and its trail,
// and is never split: it wraps whole at the window's right edge, and a write
// or erase that hits one half blanks the other. Writing past the right edge
// wraps to the next line; a line feed or a wrap on the bottom line scrolls
// the window up.
//
// Attributes are console attributes: foreground in bits 0..3 (1 blue, 2
// green, 4 red, 8 bright), background in bits 4..7, extra bits above.
// Positions are 1-based and relative to the window. The screen records
// which rows changed and how many bells rang, so that a view redraws only
// what changed. It holds no terminal code: a presenter shows it.

#include <cstdint>
#include <string_view>
#include <vector>

namespace ondalyre {

struct TextCell {
  enum Kind : uint8_t { SINGLE, LEAD, TRAIL };
  uint8_t byte = ' ';
  Kind kind = SINGLE;
  uint16_t attribute = 0x07;
  bool operator==(const TextCell&) const = default;
};

struct TextWindow {
  int left = 1, top = 1, right = 80, bottom = 25;  // screen cells, inclusive
  int columns() const { return right - left + 1; }
  int rows() const { return bottom - top + 1; }
};

class TextScreen {
 public:
  explicit TextScreen(int columns = 80, int rows = 25, uint16_t attribute = 0x07);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // The cell at screen column x, row y (1-based).
  const TextCell& cell(int x, int y) const;

  const TextWindow& window() const { return window_; }
  // A window inside the screen; the cursor goes to its first cell.
  void set_window(const TextWindow& w);

  int cursor_x() const { return cursor_x_; }
  int cursor_y() const { return cursor_y_; }
  // Ignored when outside the window.
  void set_cursor(int x, int y);
  bool cursor_visible() const { return cursor_visible_; }
  void set_cursor_visible(bool on) { cursor_visible_ = on; }

  uint16_t attribute() const { return attribute_; }
  void set_attribute(uint16_t a) { attribute_ = a; }

  // Writes bytes at the cursor with the current attribute, as characters
  // (control bytes included); two-byte characters stay together.
  void write(std::string_view bytes);
  // Cursor to the start of the next line, scrolling at the bottom.
  void new_line();
  // Cursor one line down (index) or up (reverse index), scrolling at the
  // window's bottom or top.
  void line_down();
  void line_up();
  void carriage_return() { cursor_x_ = 1; }
  void backspace();
  void tab();
  void bell() { ++bells_; }

  // Blanks window cells from (x1, y1) to (x2, y2) in reading order, inclusive.
  void erase(int x1, int y1, int x2, int y2);
  // Clears the window; cursor to 1,1.
  void clear();
  // Deletes or inserts n lines at the cursor line (blank lines come in at
  // the bottom or at the cursor line); the cursor goes to the line start.
  void delete_lines(int n);
  void insert_lines(int n);

  // Rows (1-based screen rows) changed since the last clear_changes.
  bool row_changed(int y) const { return changed_[static_cast<size_t>(y - 1)]; }
  void clear_changes();
  // Bells rung since the last take_bells.
  int take_bells();

 private:
  TextCell& at(int x, int y);  // window coordinates
  void put(uint8_t byte, TextCell::Kind kind);
  // Blanks the other half of a two-byte character at (x, y) before it changes.
  void unpair(int x, int y);
  void blank_line(int y);
  void copy_line(int from_y, int to_y);
  // delete_lines and insert_lines at window line y, the cursor left alone.
  void delete_lines_at(int y, int n);
  void insert_lines_at(int y, int n);
  void advance_cursor();
  void mark_row(int y) { changed_[static_cast<size_t>(window_.top + y - 2)] = true; }

  int columns_;
  int rows_;
  std::vector<TextCell> cells_;
  std::vector<bool> changed_;
  TextWindow window_;
  int cursor_x_ = 1;
  int cursor_y_ = 1;
  bool cursor_visible_ = true;
  uint16_t attribute_;
  int bells_ = 0;
};

}  // namespace ondalyre
