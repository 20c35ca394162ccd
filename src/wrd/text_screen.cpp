/*
 * Stores the grid row by row in one vector and edits it in window coordinates through at().
 * write() sends each byte through put(), which breaks up any pair it overwrites, stores the cell,
 * marks the row and advances the cursor. Wraps and line feeds meet in line_down(), which scrolls
 * by deleting the window's first line.
 */
#include "wrd/text_screen.h"

#include <algorithm>

#include "wrd/wrd_codes.h"

namespace ondalyre {

// cells_ and window_ are built from columns_ and rows_, which must stay declared before them. All
// rows start as changed, so a first view draws everything.
TextScreen::TextScreen(int columns, int rows, uint16_t attribute)
    : columns_(std::max(columns, 1)),
      rows_(std::max(rows, 1)),
      cells_(static_cast<size_t>(columns_) * static_cast<size_t>(rows_),
             TextCell{' ', TextCell::SINGLE, attribute}),
      changed_(static_cast<size_t>(rows_), true),
      window_{1, 1, columns_, rows_},
      attribute_(attribute) {}

const TextCell& TextScreen::cell(int x, int y) const {
  static const TextCell kOutside;
  if (x < 1 || x > columns_ || y < 1 || y > rows_) return kOutside;
  return cells_[static_cast<size_t>(y - 1) * static_cast<size_t>(columns_) +
                static_cast<size_t>(x - 1)];
}

// Does no range check: x and y must lie inside the window, which set_window() keeps inside the
// grid. With the window at left 11, top 3 on 80 columns, (1, 1) is index 170.
TextCell& TextScreen::at(int x, int y) {
  const int sx = window_.left + x - 1;
  const int sy = window_.top + y - 1;
  return cells_[static_cast<size_t>(sy - 1) * static_cast<size_t>(columns_) +
                static_cast<size_t>(sx - 1)];
}

void TextScreen::set_window(const TextWindow& w) {
  TextWindow c;
  c.left = std::clamp(w.left, 1, columns_);
  // Clamping against the new left edge keeps the window at least one cell wide: 90 to 100 on 80
  // columns becomes 80 to 80.
  c.right = std::clamp(w.right, c.left, columns_);
  c.top = std::clamp(w.top, 1, rows_);
  c.bottom = std::clamp(w.bottom, c.top, rows_);
  window_ = c;
  cursor_x_ = cursor_y_ = 1;
}

void TextScreen::set_cursor(int x, int y) {
  if (x < 1 || x > window_.columns() || y < 1 || y > window_.rows()) return;
  cursor_x_ = x;
  cursor_y_ = y;
}

void TextScreen::unpair(int x, int y) {
  const TextCell& c = at(x, y);
  if (c.kind == TextCell::LEAD && x < window_.columns() && at(x + 1, y).kind == TextCell::TRAIL) {
    at(x + 1, y) = TextCell{' ', TextCell::SINGLE, at(x + 1, y).attribute};
  } else if (c.kind == TextCell::TRAIL && x > 1 && at(x - 1, y).kind == TextCell::LEAD) {
    at(x - 1, y) = TextCell{' ', TextCell::SINGLE, at(x - 1, y).attribute};
  }
  // Marked even when no pair was broken; erase() relies on this and marks no rows itself.
  mark_row(y);
}

void TextScreen::advance_cursor() {
  // The wrap happens as soon as the last column is filled, so a character in the bottom right cell
  // scrolls at once.
  if (++cursor_x_ > window_.columns()) new_line();
}

void TextScreen::put(uint8_t byte, TextCell::Kind kind) {
  unpair(cursor_x_, cursor_y_);
  at(cursor_x_, cursor_y_) = TextCell{byte, kind, attribute_};
  mark_row(cursor_y_);
  advance_cursor();
}

void TextScreen::write(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (is_sjis_lead_byte(b) && i + 1 < bytes.size() && window_.columns() > 1) {
      // With the cursor on column 80 of 80, the pair goes to columns 1 and 2 of the next line. A
      // lead byte that ends the text is stored as SINGLE instead.
      if (cursor_x_ == window_.columns()) new_line();
      put(b, TextCell::LEAD);
      put(static_cast<uint8_t>(bytes[i + 1]), TextCell::TRAIL);
      ++i;
    } else {
      put(b, TextCell::SINGLE);
    }
  }
}

void TextScreen::new_line() {
  cursor_x_ = 1;
  line_down();
}

void TextScreen::line_down() {
  if (cursor_y_ == window_.rows()) {
    delete_lines_at(1, 1);  // the window's lines move up
  } else {
    ++cursor_y_;
  }
}

void TextScreen::line_up() {
  if (cursor_y_ == 1) {
    insert_lines_at(1, 1);  // the window's lines move down
  } else {
    --cursor_y_;
  }
}

void TextScreen::backspace() {
  if (cursor_x_ > 1) --cursor_x_;
}

void TextScreen::tab() {
  // Column 1 goes to 9 and column 9 to 17; column 78 would go to 81 and stops at 80.
  cursor_x_ = std::min(window_.columns(), ((cursor_x_ - 1) / 8 + 1) * 8 + 1);
}

void TextScreen::erase(int x1, int y1, int x2, int y2) {
  const int w = window_.columns();
  const int last = window_.columns() * window_.rows() - 1;
  // Cells are numbered from 0 in reading order: (5, 2) in an 80-column window is 84. An end before
  // the start erases nothing.
  const int from = std::clamp((y1 - 1) * w + (x1 - 1), 0, last);
  const int to = std::clamp((y2 - 1) * w + (x2 - 1), 0, last);
  for (int p = from; p <= to; ++p) {
    const int x = p % w + 1;
    const int y = p / w + 1;
    unpair(x, y);
    at(x, y) = TextCell{' ', TextCell::SINGLE, attribute_};
  }
}

void TextScreen::clear() {
  erase(1, 1, window_.columns(), window_.rows());
  cursor_x_ = cursor_y_ = 1;
}

void TextScreen::blank_line(int y) {
  for (int x = 1; x <= window_.columns(); ++x)
    at(x, y) = TextCell{' ', TextCell::SINGLE, attribute_};
  mark_row(y);
}

void TextScreen::copy_line(int from_y, int to_y) {
  for (int x = 1; x <= window_.columns(); ++x) at(x, to_y) = at(x, from_y);
  mark_row(to_y);
}

void TextScreen::delete_lines(int n) {
  delete_lines_at(cursor_y_, n);
  cursor_x_ = 1;
}

void TextScreen::insert_lines(int n) {
  insert_lines_at(cursor_y_, n);
  cursor_x_ = 1;
}

void TextScreen::delete_lines_at(int y, int n) {
  n = std::clamp(n, 1, window_.rows() - y + 1);
  for (int r = y; r + n <= window_.rows(); ++r) copy_line(r + n, r);
  for (int r = window_.rows() - n + 1; r <= window_.rows(); ++r) blank_line(r);
}

void TextScreen::insert_lines_at(int y, int n) {
  n = std::clamp(n, 1, window_.rows() - y + 1);
  for (int r = window_.rows(); r - n >= y; --r) copy_line(r - n, r);
  for (int r = y; r < y + n; ++r) blank_line(r);
}

void TextScreen::clear_changes() { std::fill(changed_.begin(), changed_.end(), false); }

int TextScreen::take_bells() {
  const int n = bells_;
  bells_ = 0;
  return n;
}

}  // namespace ondalyre
