/*
 * Turns a text screen into ANSI escape sequences and hands them to a writer callback, one string
 * per update. present() compares the screen with a stored copy of the terminal's cells and emits
 * moves, attributes and glyphs for those that differ, then bells, cursor position and visibility.
 * The stored state has to match the terminal, so other output to it would spoil the comparison.
 * finish() hands the terminal back and marks its state unknown, which makes the next present()
 * clear and redraw.
 */
#include "wrd/ansi_screen_presenter.h"

#include <algorithm>
#include <cstdio>

#include "wrd/screen_glyph.h"

namespace ondalyre {

namespace {

// Console colour bits (1 blue, 2 green, 4 red) as an ANSI colour index
// (1 red, 2 green, 4 blue).
int ansi_colour(int console) {
  // Red and blue swap places while green keeps its bit: 6 (red and green) becomes 3, yellow.
  return ((console & 4) ? 1 : 0) | (console & 2) | ((console & 1) ? 4 : 0);
}

}  // namespace

// The leading 0 resets everything, so foreground 7 and background 0 need no code. 0x001C has
// foreground 12 and background 1 and gives "0;91;44".
std::string sgr_of_attribute(uint16_t attribute) {
  const int fg = attribute & 0x0F;
  const int bg = attribute >> 4 & 0x0F;
  std::string s = "0";
  if (fg != 7) s += ";" + std::to_string((fg & 8 ? 90 : 30) + ansi_colour(fg));
  if (bg != 0) s += ";" + std::to_string((bg & 8 ? 100 : 40) + ansi_colour(bg));
  if (attribute & 0x0400) s += ";4";
  if (attribute & 0x0100) s += ";5";
  return s;
}

AnsiScreenPresenter::AnsiScreenPresenter(Writer write, int terminal_columns, int terminal_rows,
                                         std::string text_code)
    : write_(std::move(write)),
      terminal_columns_(terminal_columns),
      terminal_rows_(terminal_rows),
      text_code_(std::move(text_code)) {}

void AnsiScreenPresenter::select(uint16_t attribute, std::string& out) {
  if (current_attribute_ == attribute) return;
  out += "\033[" + sgr_of_attribute(attribute) + "m";
  current_attribute_ = attribute;
}

void AnsiScreenPresenter::present(TextScreen& screen) {
  const int columns = std::min(screen.columns(), terminal_columns_);
  const int rows = std::min(screen.rows(), terminal_rows_);
  const size_t width = static_cast<size_t>(screen.columns());
  const size_t cells = width * static_cast<size_t>(screen.rows());
  std::string out;
  // A terminal in an unknown state is cleared first; it then shows blanks.
  const bool full_scan = all_unknown_ || shown_.size() != cells;
  if (full_scan) {
    // Attributes are reset before the clear, since many terminals fill cleared cells with the
    // current background.
    out += "\033[0m\033[H\033[2J";
    shown_.assign(cells, TextCell{});
    current_attribute_ = TextCell{}.attribute;
    all_unknown_ = false;
  }
  auto shown_at = [&](int x, int y) -> TextCell& {
    return shown_[static_cast<size_t>(y - 1) * width + static_cast<size_t>(x - 1)];
  };
  for (int y = 1; y <= rows; ++y) {
    if (!full_scan && !screen.row_changed(y)) continue;
    bool adjacent = false;  // the terminal cursor is where the next cell goes
    for (int x = 1; x <= columns; ++x) {
      const TextCell& now = screen.cell(x, y);
      const bool pair = starts_pair(screen, x, y);
      const int span = pair ? 2 : 1;
      // A pair is redrawn whole when either half changed.
      const bool changed =
          !(shown_at(x, y) == now) || (pair && !(shown_at(x + 1, y) == screen.cell(x + 1, y)));
      if (!changed || (pair && x + 1 > columns)) {
        adjacent = false;
        x += span - 1;
        continue;
      }
      if (!adjacent) out += "\033[" + std::to_string(y) + ";" + std::to_string(x) + "H";
      select(now.attribute, out);
      out +=
          now.kind == TextCell::TRAIL ? std::string(" ") : screen_glyph(screen, x, y, text_code_);
      shown_at(x, y) = now;
      if (pair) shown_at(x + 1, y) = screen.cell(x + 1, y);
      adjacent = true;
      x += span - 1;
    }
  }
  screen.clear_changes();
  for (int bells = screen.take_bells(); bells > 0; --bells) out += '\a';
  // The cursor counts from 1 within the window: left 5 and cursor 3 give screen column 7.
  const int cx = screen.window().left + screen.cursor_x() - 1;
  const int cy = screen.window().top + screen.cursor_y() - 1;
  // Drawing moves the terminal's cursor, so any output calls for placing it again, even when the
  // screen's own cursor stayed put.
  if (!out.empty() || cx != shown_cursor_x_ || cy != shown_cursor_y_) {
    out += "\033[" + std::to_string(std::min(cy, terminal_rows_)) + ";" +
           std::to_string(std::min(cx, terminal_columns_)) + "H";
    shown_cursor_x_ = cx;
    shown_cursor_y_ = cy;
  }
  const int visible = screen.cursor_visible() ? 1 : 0;
  if (visible != shown_visible_) {
    out += visible ? "\033[?25h" : "\033[?25l";
    shown_visible_ = visible;
  }
  if (!out.empty()) write_(out);
}

void AnsiScreenPresenter::finish(const TextScreen& screen) {
  const int below = std::min(screen.rows(), terminal_rows_);
  write_("\033[0m\033[" + std::to_string(below) + ";1H\n\033[?25h");
  current_attribute_ = -1;
  // -1 equals neither 0 nor 1, so the next present() sends the visibility again.
  shown_visible_ = -1;
  all_unknown_ = true;
}

}  // namespace ondalyre
