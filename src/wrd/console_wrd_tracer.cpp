/*
 * Carries out WRD commands on an in-memory text screen of 80 by 25 cells and hands that screen to
 * a presenter for display. Text and escape sequences go through one shared writer, which works on
 * the screen together with the current and default attributes. Outside a replay, each command is
 * followed by a redraw; during a replay the screen changes silently and is drawn once at the end.
 * Without a presenter the commands still update the screen, but nothing is shown.
 */
#include "wrd/console_wrd_tracer.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/text_code.h"
#include "output/ctl_interface.h"
#include "wrd/ansi_screen_presenter.h"
#include "wrd/screen_escapes.h"
#include "wrd/wrd_codes.h"

namespace ondalyre {

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr uint16_t kDefaultAttribute = 0x07;
constexpr size_t kMaxEscapeText = 198;

void write_stdout(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

// Returns null unless standard output is a terminal and WRD text goes there too. A failed size
// query, or one reporting zero columns or rows, leaves the size at 80 by 25.
std::unique_ptr<AnsiScreenPresenter> terminal_presenter() {
  if (isatty(STDOUT_FILENO) != 1 || wrd_text_output() != stdout) return nullptr;
  winsize size{};
  int columns = kColumns;
  int rows = kRows;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  return std::make_unique<AnsiScreenPresenter>(&write_stdout, columns, rows,
                                               effective_output_text_code());
}

}  // namespace

ConsoleWrdTracer::ConsoleWrdTracer()
    : WrdCommandTracer("Console WRD tracer", 'w'),
      screen_(kColumns, kRows, kDefaultAttribute),
      default_attribute_(TextAttribute::of(kDefaultAttribute)),
      attribute_(default_attribute_) {}

ConsoleWrdTracer::~ConsoleWrdTracer() = default;

void ConsoleWrdTracer::set_presenter(std::unique_ptr<ScreenPresenter> presenter) {
  presenter_ = std::move(presenter);
}

void ConsoleWrdTracer::reset_screen() {
  screen_ = TextScreen(kColumns, kRows, kDefaultAttribute);
  default_attribute_ = TextAttribute::of(screen_.attribute());
  attribute_ = default_attribute_;
  screen_.set_cursor_visible(false);
}

int ConsoleWrdTracer::open(const std::string& options) {
  WrdCommandTracer::open(options);
  reset_screen();
  drawn_ = false;
  shown_ = false;
  // A presenter set beforehand is kept. Since close() drops it, one has to be set again before the
  // next open().
  if (!presenter_) presenter_ = terminal_presenter();
  return 0;
}

void ConsoleWrdTracer::begin_replay() {
  WrdCommandTracer::begin_replay();
  // The replayed commands rebuild the screen from blank, so nothing drawn earlier may remain on
  // it.
  reset_screen();
}

void ConsoleWrdTracer::end_replay() {
  WrdCommandTracer::end_replay();
  if (drawn_) show();
}

void ConsoleWrdTracer::end() {
  attribute_ = default_attribute_;
  screen_.set_attribute(attribute_.console());
  screen_.set_cursor_visible(true);
  // A song without a script leaves the terminal alone.
  if (drawn_) show();
  WrdCommandTracer::end();
}

void ConsoleWrdTracer::close() {
  // A run that drew nothing leaves the terminal's cursor where it is.
  if (presenter_ && shown_) presenter_->finish(screen_);
  presenter_.reset();
  WrdCommandTracer::close();
}

void ConsoleWrdTracer::show() {
  if (!presenter_) return;
  presenter_->present(screen_);
  shown_ = true;
}

void ConsoleWrdTracer::write_text(std::string_view text) {
  write_escaped_text(screen_, attribute_, default_attribute_, text);
}

void ConsoleWrdTracer::carry_out(int command) {
  const TextWindow& w = screen_.window();
  switch (command) {
    case WRD_TEXT:
      write_text(wrd_song_text(arg(0)));
      break;
    case WRD_COLOR:
      attribute_.apply_code(arg(0), default_attribute_);
      // The screen holds its own copy of the attribute, so each change to attribute_ is passed on
      // to it.
      screen_.set_attribute(attribute_.console());
      break;
    case WRD_ESC: {
      const std::string text = wrd_song_text(arg(0));
      // The cap applies before the two-character prefix is added, so at most 200 characters are
      // written.
      write_text("\033[" + text.substr(0, kMaxEscapeText));
      break;
    }
    case WRD_LOCATE:
      screen_.set_cursor(std::max(arg(0), 1), std::max(arg(1), 1));
      break;
    case WRD_STARTUP:
      set_inkey_active(false);
      if (!replaying()) message(MSG_INFO, LEVEL_VERBOSE, "@STARTUP(%d)", arg(0));
      screen_.clear();
      break;
    case WRD_TCLS: {
      const int x1 = std::clamp(arg(0), 1, w.columns());
      const int y1 = std::clamp(arg(1), 1, w.rows());
      // Raising the far corner to the near one keeps x2 - x1 from going negative before the cast
      // to size_t. With y1 = 10 and a fourth argument of 4, y2 becomes 10 and one row is visited.
      const int x2 = std::max(std::clamp(arg(2), 1, w.columns()), x1);
      const int y2 = std::max(std::clamp(arg(3), 1, w.rows()), y1);
      int fill = arg(5) & 0xFF;
      // Control codes become blanks, so a fill of 0 erases.
      if (fill < 0x20) fill = ' ';
      const TextAttribute saved = attribute_;
      const int x = screen_.cursor_x();
      const int y = screen_.cursor_y();
      attribute_.apply_code(arg(4), default_attribute_);
      screen_.set_attribute(attribute_.console());
      const std::string run(static_cast<size_t>(x2 - x1), static_cast<char>(fill));
      for (int row = y1; row <= y2; ++row) {
        screen_.set_cursor(x1, row);
        screen_.write(run);
      }
      // Filling moved the cursor and changed the colour; both are put back for the text that
      // follows.
      attribute_ = saved;
      screen_.set_attribute(attribute_.console());
      screen_.set_cursor(x, y);
      break;
    }
    case WRD_NEWLINE:
      screen_.new_line();
      break;
    default:
      if (is_extended_wrd_command(command)) break;
      report(command);
      break;
  }
  drawn_ = true;
  if (!replaying()) show();
}

}  // namespace ondalyre
