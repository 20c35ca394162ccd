#include "wrd/tty_wrd_tracer.h"

#include <algorithm>
#include <string>

#include "core/text_code.h"
#include "output/ctl_interface.h"
#include "wrd/wrd_codes.h"

namespace ondalyre {

namespace {

constexpr int kMaxFill = 1023;
// The rows of the text screen the scripts are written for; a clear never
// reaches beyond them.
constexpr int kScreenRows = 25;

// Script text on its way to the terminal: the ESC of a string sequence
// (OSC, DCS, APC, PM, SOS), which could retitle or reprogram the terminal, is
// dropped; what follows it shows as text. Cursor and colour sequences stay.
std::string terminal_safe(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\033' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == ']' || next == 'P' || next == '_' || next == '^' || next == 'X') continue;
    }
    out += text[i];
  }
  return out;
}

// Colour codes 17..29 of the scripts are the SGR codes 31..43.
int sgr_colour(int code) { return code > 16 && code < 30 ? code + 14 : code; }

}  // namespace

int TtyWrdTracer::open(const std::string& options) {
  out_ = given_ != nullptr ? given_ : wrd_text_output();
  return WrdCommandTracer::open(options);
}

void TtyWrdTracer::end() {
  std::fputs("\033[0m\n", out_);
  std::fflush(out_);
  WrdCommandTracer::end();
}

void TtyWrdTracer::carry_out(int command) {
  switch (command) {
    case WRD_TEXT:
      std::fputs(convert_text(terminal_safe(wrd_song_text(arg(0))), "SJIS", "JISK").c_str(), out_);
      std::fflush(out_);
      return;
    case WRD_COLOR:
      colour_ = sgr_colour(arg(0));
      std::fprintf(out_, "\033[%dm", colour_);
      return;
    case WRD_ESC:
      std::fprintf(out_, "\033[%s", terminal_safe(wrd_song_text(arg(0))).c_str());
      return;
    case WRD_LOCATE:
      std::fprintf(out_, "\033[%d;%dH", arg(1), arg(0));
      return;
    case WRD_STARTUP:
      report(command);
      std::fputs("\033[0m\033[H\033[J", out_);
      std::fflush(out_);
      return;
    case WRD_TCLS: {
      const int x1 = arg(0);
      const int y1 = std::clamp(arg(1), 1, kScreenRows);
      const int x2 = arg(2);
      const int y2 = std::clamp(arg(3), 1, kScreenRows);
      int fill = arg(5) & 0xFF;
      if (fill < 0x20 || fill == 0x7F) fill = ' ';
      const std::string run(static_cast<size_t>(std::clamp(x2 - x1, 0, kMaxFill)),
                            static_cast<char>(fill));
      std::fputs("\0337", out_);
      std::fprintf(out_, "\033[%dm", sgr_colour(arg(4)));
      for (int y = y1; y <= y2; ++y) std::fprintf(out_, "\033[%d;%dH%s", y, x1, run.c_str());
      std::fputs("\0338", out_);
      std::fprintf(out_, "\033[%dm", colour_);
      std::fflush(out_);
      return;
    }
    case WRD_NEWLINE:
      std::fputc('\n', out_);
      return;
    default:
      if (is_extended_wrd_command(command)) return;
      report(command);
  }
}

}  // namespace ondalyre
