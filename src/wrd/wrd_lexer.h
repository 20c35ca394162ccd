#pragma once
// The tokens of a WRD script. Lines end at a line feed (CR LF counts as one,
// a missing final one is added); a byte 0x1A ends the script. A line that
// does not begin with "@" or "^" is one text token. In a command line the
// lexer skips blanks (space, tab and the two-byte blank 0x81 0x40) and finds
// commands: "@" or "^", a word of letters (upper-cased, recognised from a few
// of its letters), then either nothing (a line end follows), "(" arguments
// ")" (scanning goes on after it), or the rest of the line as arguments (a
// final ";" is dropped and then no line end follows). "/" and ";" end the
// line silently; any other character is an invalid token and ends the line.
//
// A line is at most WRD_LINE_MAX bytes before its line feed; a longer one is
// cut there with a warning naming its line. NUL bytes are dropped.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "streams/file_open.h"

namespace ondalyre {

inline constexpr size_t WRD_LINE_MAX = 254;

struct WrdToken {
  enum Kind { END, LINE_END, TEXT, COMMAND, INVALID };
  Kind kind = END;
  int code = 0;           // COMMAND: the command code, 0 for a word that is ignored
  bool extended = false;  // COMMAND: written after "^"
  std::string arguments;  // COMMAND: the argument text
  std::string text;       // TEXT: the line without its line feed
};

// The command code of an upper-case word after "@" (extended false) or "^";
// 0 for a word of the other group or one that names no command.
int wrd_command_code(std::string_view word, bool extended);

class WrdLexer {
 public:
  explicit WrdLexer(OpenedFile& file) : file_(file) {}

  WrdToken next();
  // The number of the line the last token came from (1 for the first).
  int line() const { return line_number_; }

  // The script version as the reader knows it (-1 unknown): below 427 a
  // WAIT written with parentheses and directly followed by ";" still ends
  // its line.
  int version = -1;

 private:
  // The next line into line_ with its line feed; false at the end.
  bool read_line();
  int get_byte();

  OpenedFile& file_;
  std::array<char, 4096> chunk_{};
  size_t chunk_length_ = 0;
  size_t chunk_pos_ = 0;
  bool at_end_ = false;

  std::string line_;
  size_t pos_ = 0;
  bool have_line_ = false;
  bool pending_line_end_ = false;
  int line_number_ = 0;
};

}  // namespace ondalyre
