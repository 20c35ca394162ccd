/*
 * Carries out text commands as escape sequences on a stream. In normal play carry_out() builds the
 * bytes and write() sends them through the one filter. Between begin_replay() and end_replay()
 * commands go to an inner ConsoleWrdTracer instead, whose presenter draws the result through the
 * same write(). colour_ is kept up to date on both paths, so the terminal can be put back to it
 * after a clear or a replay.
 */
#include "wrd/tty_wrd_tracer.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <string>

#include "core/text_code.h"
#include "output/ctl_interface.h"
#include "wrd/ansi_screen_presenter.h"
#include "wrd/wrd_codes.h"

namespace ondalyre {

namespace {

// Upper bound on the fill characters written per row of a TCLS, whatever coordinates the script
// gives.
constexpr int kMaxFill = 1023;
// The rows of the text screen the scripts are written for; a clear never
// reaches beyond them.
constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

// Colour codes 17..29 of the scripts are the SGR codes 31..43.
int sgr_colour(int code) { return code > 16 && code < 30 ? code + 14 : code; }

std::string cursor_to(int row, int column) {
  return "\033[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

int TtyWrdTracer::open(const std::string& options) {
  out_ = given_ != nullptr ? given_ : wrd_text_output();
  // A fresh filter, so that a sequence left open by the last song cannot swallow the start of this
  // one.
  filter_ = TerminalEscapeFilter();
  return WrdCommandTracer::open(options);
}

void TtyWrdTracer::write(std::string_view bytes) {
  const std::string passed = filter_.pass(bytes);
  std::fwrite(passed.data(), 1, passed.size(), out_);
}

void TtyWrdTracer::begin_replay() {
  WrdCommandTracer::begin_replay();
  int columns = kScreenColumns;
  int rows = kScreenRows;
  winsize size{};
  // The call fails when the output is not a terminal, and some terminals report 0 by 0. Both keep
  // 80 x 25.
  if (ioctl(fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  // The drawing goes through the filter too: the cells hold script text.
  auto writer = [this](std::string_view bytes) { write(bytes); };
  replay_ = std::make_unique<ConsoleWrdTracer>();
  // Set before open(), which would otherwise set up a presenter of its own for a terminal.
  replay_->set_presenter(std::make_unique<AnsiScreenPresenter>(writer, columns, rows, "JISK"));
  replay_->open("");
  replay_->begin_replay();
}

void TtyWrdTracer::end_replay() {
  WrdCommandTracer::end_replay();
  if (!replay_) return;
  replay_->end_replay();
  if (replay_->drawn()) {
    // Back to the colour the tracer itself keeps.
    write("\033[0m\033[" + std::to_string(colour_) + "m");
    std::fflush(out_);
  }
  replay_.reset();
}

void TtyWrdTracer::end() {
  write("\033[0m\n");
  std::fflush(out_);
  WrdCommandTracer::end();
}

void TtyWrdTracer::carry_out(int command) {
  if (replaying() && replay_) {
    if (command == WRD_COLOR) colour_ = sgr_colour(arg(0));
    // Passes the arguments on in the form apply() expects: LOCATE(10,5) becomes WRD_ARGUMENT with
    // 10, then WRD_LOCATE with 5. Writing i + 1 < size avoids wrapping below zero when there are
    // none.
    for (size_t i = 0; i + 1 < args().size(); ++i) replay_->apply(WRD_ARGUMENT, arg(i));
    replay_->apply(command, args().size() > 0 ? arg(args().size() - 1) : 0);
    // Silent in a replay, but keeps the INKEY flag in step.
    report(command);
    return;
  }
  switch (command) {
    case WRD_TEXT:
      // Converted before the filter, which drops 0x80..0x9F, a range that holds Shift_JIS lead
      // bytes.
      write(convert_text(wrd_song_text(arg(0)), "SJIS", "JISK"));
      std::fflush(out_);
      return;
    case WRD_COLOR:
      colour_ = sgr_colour(arg(0));
      write("\033[" + std::to_string(colour_) + "m");
      return;
    case WRD_ESC:
      write("\033[" + wrd_song_text(arg(0)));
      return;
    case WRD_LOCATE:
      // The script gives column then row, the terminal wants row first: LOCATE(10,5) sends ESC [ 5
      // ; 10 H.
      write(cursor_to(arg(1), arg(0)));
      return;
    case WRD_STARTUP:
      report(command);
      write("\033[0m\033[H\033[J");
      std::fflush(out_);
      return;
    case WRD_TCLS: {
      const int x1 = arg(0);
      const int y1 = std::clamp(arg(1), 1, kScreenRows);
      const int x2 = arg(2);
      const int y2 = std::clamp(arg(3), 1, kScreenRows);
      int fill = arg(5) & 0xFF;
      // A control byte as fill would move the cursor or be filtered out instead of covering a
      // cell.
      if (fill < 0x20 || fill == 0x7F) fill = ' ';
      const std::string run(static_cast<size_t>(std::clamp(x2 - x1, 0, kMaxFill)),
                            static_cast<char>(fill));
      // An octal escape ends after three digits, so this is ESC followed by 7, which saves the
      // cursor. ESC 8 below restores it.
      std::string out = "\0337\033[" + std::to_string(sgr_colour(arg(4))) + "m";
      for (int y = y1; y <= y2; ++y) out += cursor_to(y, x1) + run;
      out += "\0338\033[" + std::to_string(colour_) + "m";
      write(out);
      std::fflush(out_);
      return;
    }
    case WRD_NEWLINE:
      write("\n");
      return;
    default:
      if (is_extended_wrd_command(command)) return;
      report(command);
  }
}

}  // namespace ondalyre
