/*
 * Interprets script text and applies it to a TextScreen. write_escaped_text() passes runs of text
 * to the screen, handles control bytes and two-byte escapes itself, and sends ESC [ through
 * parse_csi(), which only reads, and then carry_out(), which changes the screen. Either may
 * refuse, and the ESC is then written as a character. No parsing state is kept between calls, so a
 * sequence has to be whole within one text.
 */
#include "wrd/screen_escapes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ondalyre {

namespace {

constexpr char kEsc = '\033';
// Eleven digits fit in int64_t, so parse_csi() can accumulate a value without an overflow check.
constexpr int kMaxDigits = 11;
constexpr size_t kMaxParameters = 64;
constexpr int64_t kMissing = -1;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct Sequence {
  bool private_mode = false;  // "ESC [ >"
  std::vector<int64_t> parameters;
  char final = 0;
  size_t length = 0;  // bytes from the ESC on
};

// Parses ESC [ ... at text[i]; false when it is no complete sequence.
bool parse_csi(std::string_view text, size_t i, Sequence& s) {
  size_t j = i + 2;
  if (j < text.size() && text[j] == '>') {
    s.private_mode = true;
    ++j;
  }
  // Tells whether a number was read since the last semicolon. ESC [ ; 5 H gives kMissing and 5,
  // while ESC [ 5 ; H gives just 5, because a trailing semicolon adds nothing.
  bool any = false;
  for (;;) {
    if (j >= text.size()) return false;
    if (is_digit(text[j])) {
      int64_t value = 0;
      int digits = 0;
      while (j < text.size() && is_digit(text[j])) {
        if (++digits > kMaxDigits) return false;
        value = value * 10 + (text[j++] - '0');
      }
      if (s.parameters.size() == kMaxParameters) return false;
      s.parameters.push_back(value);
      any = true;
      continue;
    }
    if (text[j] == ';') {
      if (!any) {
        if (s.parameters.size() == kMaxParameters) return false;
        s.parameters.push_back(kMissing);
      }
      any = false;
      ++j;
      continue;
    }
    break;
  }
  s.final = text[j];
  s.length = j + 1 - i;
  return true;
}

int count_or_one(const Sequence& s) {
  if (s.parameters.empty() || s.parameters[0] < 1) return 1;
  // The cap keeps the cursor sums in carry_out(), such as y + k, well inside int.
  return static_cast<int>(std::min<int64_t>(s.parameters[0], 1 << 20));
}

int parameter(const Sequence& s, size_t k) {
  // Missing and absent parameters both become 0, which the cursor case raises to 1 and the erase
  // case takes as its mode.
  return k < s.parameters.size() && s.parameters[k] != kMissing
             ? static_cast<int>(std::min<int64_t>(s.parameters[k], 1 << 20))
             : 0;
}

// Carries out a parsed sequence; false when it is not one this screen knows.
bool carry_out(const Sequence& s, TextScreen& screen, TextAttribute& attribute,
               const TextAttribute& default_attribute) {
  const TextWindow& w = screen.window();
  // Each refusal below comes before any change to the screen or attribute, so the caller can still
  // show the sequence as text.
  const size_t n = s.parameters.size();
  if (s.private_mode) {
    if ((s.final != 'l' && s.final != 'h') || n != 1) return false;
    switch (s.parameters[0]) {
      case 5:
        screen.set_cursor_visible(s.final == 'l');
        return true;
      case 1:
      case 3:
        return true;
      default:
        return false;
    }
  }
  const int x = screen.cursor_x();
  const int y = screen.cursor_y();
  switch (s.final) {
    case 'H':
    case 'f': {
      if (n > 2) return false;
      // The row comes first in the sequence but second in set_cursor(). In an 80 x 25 window, 30 ;
      // 5 lands on column 5, row 25.
      const int row = std::clamp(std::max(parameter(s, 0), 1), 1, w.rows());
      const int column = std::clamp(std::max(parameter(s, 1), 1), 1, w.columns());
      screen.set_cursor(column, row);
      return true;
    }
    case 'A':
    case 'B':
    case 'C':
    case 'D': {
      if (n > 1) return false;
      const int k = count_or_one(s);
      if (s.final == 'A') screen.set_cursor(x, std::max(y - k, 1));
      if (s.final == 'B') screen.set_cursor(x, std::min(y + k, w.rows()));
      if (s.final == 'C') screen.set_cursor(std::min(x + k, w.columns()), y);
      if (s.final == 'D') screen.set_cursor(std::max(x - k, 1), y);
      return true;
    }
    case 'J':
    case 'K': {
      if (n > 1) return false;
      const int mode = parameter(s, 0);
      const bool line = s.final == 'K';
      if (mode == 0) {
        screen.erase(x, y, w.columns(), line ? y : w.rows());
      } else if (mode == 1) {
        screen.erase(1, line ? y : 1, x, y);
      } else if (mode == 2) {
        if (line) {
          screen.erase(1, y, w.columns(), y);
        } else {
          screen.clear();
        }
      } else {
        return false;
      }
      return true;
    }
    case 'M':
    case 'L':
      if (n > 1) return false;
      if (s.final == 'M') {
        screen.delete_lines(count_or_one(s));
      } else {
        screen.insert_lines(count_or_one(s));
      }
      return true;
    case 'm':
      // Codes apply in order, a missing one as 0, so ;31 restores the default and then sets red.
      // The limit of 1000 stops a large number from narrowing to a valid code: 4294967327 would
      // otherwise become 31.
      for (int64_t code : s.parameters)
        attribute.apply_code(code == kMissing ? 0 : static_cast<int>(std::min<int64_t>(code, 1000)),
                             default_attribute);
      screen.set_attribute(attribute.console());
      return true;
    case 's':
    case 'u':
      return true;
    default:
      return false;
  }
}

}  // namespace

void write_escaped_text(TextScreen& screen, TextAttribute& attribute,
                        const TextAttribute& default_attribute, std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20) {
      // The whole run goes out in one write(), which pairs a lead byte with its trail only within
      // the same call.
      size_t j = i;
      while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x20) ++j;
      screen.write(text.substr(i, j - i));
      i = j;
      continue;
    }
    if (c != kEsc) {
      switch (c) {
        case '\n':
          screen.new_line();
          break;
        case '\r':
          screen.carriage_return();
          break;
        case '\b':
          screen.backspace();
          break;
        case '\t':
          screen.tab();
          break;
        case '\a':
          screen.bell();
          break;
        default:
          break;  // other control bytes are dropped
      }
      ++i;
      continue;
    }
    // An ESC at the very end gets '\0' here, matches no case and is written as a character.
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    bool done = false;
    size_t length = 2;
    switch (next) {
      case '[': {
        Sequence s;
        if (parse_csi(text, i, s) && carry_out(s, screen, attribute, default_attribute)) {
          done = true;
          length = s.length;
        }
        break;
      }
      case 'D':
        screen.line_down();
        done = true;
        break;
      case 'E':
        screen.new_line();
        done = true;
        break;
      case 'M':
        screen.line_up();
        done = true;
        break;
      case '*':
        screen.clear();
        done = true;
        break;
      default:
        break;
    }
    if (done) {
      i += length;
    } else {
      // Only the ESC is consumed, so the bytes after it are scanned again: ESC [ 9 J, an unknown
      // erase mode, fills four cells.
      screen.write(text.substr(i, 1));
      ++i;
    }
  }
}

}  // namespace ondalyre
