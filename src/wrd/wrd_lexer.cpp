/*
 * Reads the script in chunks, builds lines of limited length from them and cuts each line into
 * tokens. next() returns one token per call and remembers its place between calls: have_line_ says
 * that a command line is still being scanned at pos_, and pending_line_end_ that a line end is
 * owed before anything else is read. A text line is finished in one token and has no line end
 * token after it, so the caller must account for its time itself.
 */
#include "wrd/wrd_lexer.h"

#include <climits>

#include "output/ctl_interface.h"
#include "wrd/wrd_codes.h"

namespace ondalyre {

namespace {

constexpr int kEndOfScript = 0x1A;
constexpr int kWaitLineEndVersion = 427;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The code a word names before its group is checked.
int code_of_word(std::string_view w) {
  // Reading past the end gives NUL, so a short or unknown word falls through to the last choice of
  // its branch: "G" alone comes out as WRD_GMOVE.
  auto at = [&](size_t i) { return i < w.size() ? w[i] : '\0'; };
  switch (at(0)) {
    case 'C':
      return WRD_COLOR;
    case 'E':
      if (at(1) == 'N') return WRD_END_WAIT;
      return at(1) == 'S' ? WRD_ESC : WRD_EXEC;
    case 'F':
      if (at(1) == 'A') return WRD_FADE;
      if (at(4) == 'M') return WRD_EFONTM;
      return at(4) == 'P' ? WRD_EFONTP : WRD_EFONTR;
    case 'G':
      if (at(1) == 'O') return WRD_GON;
      if (at(1) == 'S') return at(3) == 'R' ? WRD_GSCREEN : WRD_EGSC;
      switch (at(3)) {
        case 'D':
          return WRD_GMODE;
        case 'I':
          return WRD_GINIT;
        case 'N':
          return WRD_GLINE;
        case 'R':
          return WRD_GCIRCLE;
        case 'S':
          return WRD_GCLS;
        default:
          return WRD_GMOVE;
      }
    case 'I':
      return WRD_INKEY;
    case 'L':
      if (at(2) == 'C') return WRD_LOCATE;
      return at(2) == 'N' ? WRD_ELINE : WRD_LOOP;
    case 'M':
      return at(1) == 'A' ? WRD_MAG : WRD_MIDI;
    case 'O':
      return WRD_OFFSET;
    case 'P':
      if (w.size() == 3) return WRD_PAL;
      if (at(1) == 'L') return WRD_PLOAD;
      if (at(2) == 'T') return WRD_PATH;
      return at(3) == 'C' ? WRD_PALCHG : WRD_PALREV;
    case 'R':
      if (at(2) == 'G') return WRD_EREGSAVE;
      if (at(2) == 'S') return WRD_REST;
      return at(3) == 'A' ? WRD_REMARK : WRD_REM;
    case 'S':
      if (at(3) == 'E') return WRD_SCREEN;
      if (at(3) == 'O') return WRD_SCROLL;
      return at(3) == 'R' ? WRD_STARTUP : WRD_STOP;
    case 'T':
      switch (at(1)) {
        case 'C':
          return WRD_TCLS;
        case 'E':
          return WRD_ETEXTDOT;
        case 'M':
          return WRD_ETMODE;
        case 'O':
          return WRD_TON;
        default:
          return WRD_ETSCRL;
      }
    case 'V':
      if (at(2) == 'O') return WRD_EVCOPY;
      return at(2) == 'G' ? WRD_EVSGE : WRD_EVSRES;
    case 'W':
      return at(1) == 'A' ? WRD_WAIT : WRD_WMODE;
    case 'X':
      return WRD_EXCOPY;
    default:
      return 0;
  }
}

}  // namespace

int wrd_command_code(std::string_view word, bool extended) {
  int code = code_of_word(word);
  // PAL and SCROLL exist in both groups and are moved to their extended codes first. Without that
  // the range check would reject them after "^".
  if (extended) {
    if (code == WRD_PAL) code = WRD_EPAL;
    if (code == WRD_SCROLL) code = WRD_ESCROLL;
    return is_extended_wrd_command(code) ? code : 0;
  }
  return code >= WRD_COLOR && code <= WRD_WMODE ? code : 0;
}

int WrdLexer::get_byte() {
  if (chunk_pos_ == chunk_length_) {
    if (at_end_) return -1;
    const long got = file_read(chunk_.data(), 1, static_cast<long>(chunk_.size()), &file_);
    chunk_length_ = got > 0 ? static_cast<size_t>(got) : 0;
    chunk_pos_ = 0;
    // A read that fails or gives nothing ends the script for good; the file is not read again.
    if (chunk_length_ == 0) {
      at_end_ = true;
      return -1;
    }
  }
  return static_cast<unsigned char>(chunk_[chunk_pos_++]);
}

bool WrdLexer::read_line() {
  if (at_end_ && chunk_pos_ == chunk_length_) return false;
  line_.clear();
  bool cut = false;
  bool any = false;
  for (;;) {
    const int c = get_byte();
    if (c == kEndOfScript) {
      // Nothing after it is read.
      at_end_ = true;
      // Dropping the buffered rest makes later calls see the end. Text before the 0x1A on the same
      // line is still returned as a last line.
      chunk_pos_ = chunk_length_;
      if (!any) return false;
      break;
    }
    if (c < 0) {
      if (!any) return false;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (c == 0) continue;
    // One byte above the limit is kept so that the CR of a CR LF can be recognised there. A line
    // of 254 bytes plus CR LF thus comes through whole and without a warning.
    if (line_.size() < WRD_LINE_MAX + 1) {
      line_ += static_cast<char>(c);
    } else {
      cut = true;
    }
  }
  // CR LF is one line end; a CR that was kept at the limit goes as well.
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  if (line_.size() > WRD_LINE_MAX) {
    line_.resize(WRD_LINE_MAX);
    cut = true;
  }
  if (line_number_ < INT_MAX) ++line_number_;
  if (cut) message(MSG_WARNING, LEVEL_VERBOSE, "WRD: Too long line at line %d (cut)", line_number_);
  // The line feed also serves as a sentinel: the scans in next() stop at it, and line_[0] exists
  // even for an empty line.
  line_ += '\n';
  return true;
}

WrdToken WrdLexer::next() {
  WrdToken token;
  for (;;) {
    if (pending_line_end_) {
      pending_line_end_ = false;
      token.kind = WrdToken::LINE_END;
      return token;
    }
    if (!have_line_) {
      if (!read_line()) {
        token.kind = WrdToken::END;
        return token;
      }
      pos_ = 0;
      if (line_[0] != '@' && line_[0] != '^') {
        token.kind = WrdToken::TEXT;
        token.text.assign(line_, 0, line_.size() - 1);
        return token;
      }
      have_line_ = true;
    }
    // Blanks.
    for (;;) {
      const unsigned char c = static_cast<unsigned char>(line_[pos_]);
      if (c == ' ' || c == '\t') {
        // Looking one byte ahead stays inside the line, because its last byte is the line feed and
        // never 0x81.
        ++pos_;
      } else if (c == 0x81 && static_cast<unsigned char>(line_[pos_ + 1]) == 0x40) {
        pos_ += 2;
      } else {
        break;
      }
    }
    const char c = line_[pos_];
    if (c == '\n') {
      have_line_ = false;
      token.kind = WrdToken::LINE_END;
      return token;
    }
    if (c == '/' || c == ';') {
      // No line end token is given here, so the rest of the line is skipped and costs the script
      // no time.
      have_line_ = false;
      continue;
    }
    if (c != '@' && c != '^') {
      have_line_ = false;
      token.kind = WrdToken::INVALID;
      return token;
    }
    ++pos_;
    // A sign followed by the two-byte blank is dropped, and scanning goes on behind the blank.
    if (static_cast<unsigned char>(line_[pos_]) == 0x81 &&
        static_cast<unsigned char>(line_[pos_ + 1]) == 0x40) {
      pos_ += 2;
      continue;
    }
    std::string word;
    while (is_letter(line_[pos_])) word += upper(line_[pos_++]);
    if (word.empty()) continue;
    token.kind = WrdToken::COMMAND;
    token.extended = c == '^';
    token.code = wrd_command_code(word, token.extended);
    const char after = line_[pos_];
    if (after == '\n') {
      have_line_ = false;
      // The command and the end of its line are two tokens, so the second one waits for the next
      // call.
      pending_line_end_ = true;
      return token;
    }
    if (after == '(') {
      const size_t start = pos_ + 1;
      const size_t close = line_.find(')', start);
      // Without a ")" the arguments run up to the line feed. pos_ then rests on it, and the next
      // call returns the line end.
      const size_t end = close == std::string::npos ? line_.size() - 1 : close;
      token.arguments.assign(line_, start, end - start);
      pos_ = close == std::string::npos ? end : close + 1;
      // The ";" itself stays unread. The next call returns the owed line end, and the one after it
      // meets the ";" and drops the rest silently, so the line ends only once. An unknown version
      // of -1 counts as below 427.
      if (token.code == WRD_WAIT && version < kWaitLineEndVersion && line_[pos_] == ';')
        pending_line_end_ = true;
      return token;
    }
    // The blank after the word belongs to the arguments: "@REM hello;" gives " hello" with no line
    // end to follow.
    token.arguments.assign(line_, pos_, line_.size() - 1 - pos_);
    have_line_ = false;
    if (!token.arguments.empty() && token.arguments.back() == ';') {
      token.arguments.pop_back();
    } else {
      pending_line_end_ = true;
    }
    return token;
  }
}

}  // namespace ondalyre
