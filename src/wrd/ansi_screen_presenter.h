#pragma once
// Shows a text screen on a terminal through ANSI sequences: colours and
// underline or blink from the cell attributes, cursor moves, the cursor's
// visibility, BEL for bells. It remembers what the terminal shows and, on
// each present(), draws only the cells that changed since; the first one
// clears the terminal and draws what is not blank. Two-byte characters are drawn whole, converted
// from Shift_JIS into the output text code. Cells beyond the terminal's size are not drawn.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "wrd/screen_presenter.h"
#include "wrd/text_screen.h"

namespace ondalyre {

class AnsiScreenPresenter : public ScreenPresenter {
 public:
  using Writer = std::function<void(std::string_view)>;
  // `text_code` is the code the terminal shows (see convert_text).
  AnsiScreenPresenter(Writer write, int terminal_columns, int terminal_rows, std::string text_code);

  // Draws the changes of `screen` and marks it as shown.
  void present(TextScreen& screen) override;
  // Leaves the terminal with default colours, the cursor shown and below
  // the screen.
  void finish(const TextScreen& screen) override;

 private:
  void select(uint16_t attribute, std::string& out);

  Writer write_;
  int terminal_columns_;
  int terminal_rows_;
  std::string text_code_;
  std::vector<TextCell> shown_;
  bool all_unknown_ = true;
  int shown_cursor_x_ = -1, shown_cursor_y_ = -1;
  int shown_visible_ = -1;
  int current_attribute_ = -1;
};

// The SGR parameters of a console attribute ("0;31;44" and the like).
std::string sgr_of_attribute(uint16_t attribute);

}  // namespace ondalyre
