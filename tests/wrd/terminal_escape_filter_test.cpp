// The TTY tracer's filter: for a table of writes (a sequence may be cut
// between them), the bytes that reach the terminal.

#include "wrd/terminal_escape_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondalyre {
namespace {

struct FilterCase {
  const char* name;
  std::vector<std::string> writes;
  std::string passed;
};

TEST(TerminalEscapeFilter, PassesTheScreenSequencesOnly) {
  const FilterCase cases[] = {
      {"text and line controls", {"ab\tc\r\n\b\a"}, "ab\tc\r\n\b\a"},
      {"cursor, erase, line and colour sequences",
       {"\033[2;5H\033[3f\033[A\033[2B\033[C\033[D\033[J\033[2K\033[M\033[3L\033[0;31m\033[s\033["
        "u"},
       "\033[2;5H\033[3f\033[A\033[2B\033[C\033[D\033[J\033[2K\033[M\033[3L\033[0;31m\033[s\033[u"},
      {"saved cursor, index and JIS designations",
       {"\0337\0338\033D\033E\033M\033$B$\"\033(B\033(I1\033(J"},
       "\0337\0338\033D\033E\033M\033$B$\"\033(B\033(I1\033(J"},
      {"an OSC loses its ESC and shows as text", {"\033]2;TITLE\a"}, "]2;TITLE\a"},
      {"an OSC cut after its ESC", {"line\033", "]2;TITLE\a"}, "line]2;TITLE\a"},
      {"an OSC in single characters", {"\033", "]", "2", ";", "T", "\a"}, "]2;T\a"},
      {"DCS, APC, PM, SOS", {"\033Pq\033\\", "\033_a", "\033^b", "\033Xc"}, "Pq\\_a^bXc"},
      {"C1 string and control introducers",
       {"\x9d"
        "2;T\a\x90q\x9b"
        "2J\x9f\x9e\x98"},
       "2;T\aq2J"},
      {"a sequence cut between writes still passes", {"\033[3", "1m", "x"}, "\033[31mx"},
      {"private and unknown control sequences",
       {"\033[?1049h\033[>5l\033[6n\033[2 q\033[0c\033[1;1r"},
       ""},
      {"a control byte ends a sequence", {"\033[3\n1mx"}, "\n1mx"},
      {"ESC ESC drops the first", {"\033\033[1m"}, "\033[1m"},
      {"reset, keypad and charset changes", {"\033c\033=\033)0\033*B\033#8"}, "c=)0*B#8"},
      {"other controls and DEL",
       {"a\x0e\x0f\x18\x1a\x7f"
        "b"},
       "ab"},
      {"overlong parameters", {"\033[" + std::string(40, '1') + "m"}, ""},
      {"high text bytes", {"\xa0\xb1\xff"}, "\xa0\xb1\xff"},
  };
  for (const FilterCase& c : cases) {
    TerminalEscapeFilter filter;
    std::string out;
    for (const std::string& write : c.writes) out += filter.pass(write);
    EXPECT_EQ(out, c.passed) << c.name;
  }
}

}  // namespace
}  // namespace ondalyre
