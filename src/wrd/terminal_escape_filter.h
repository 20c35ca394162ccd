#pragma once
// What the TTY tracer writes to a terminal, filtered on its way there. Script
// text may carry escape sequences, and a sequence may begin in one write (a
// text line ending in ESC, one character of a line in character mode) and
// end in the next, so the filter keeps its place in a sequence across calls.
//
// Passed through: text (bytes 0x20..0x7E and 0xA0 and above), BEL, BS, TAB,
// LF and CR; the control sequences ESC [ digits and ';' followed by one of
// H f A B C D J K M L m s u (the cursor, erase, line and colour sequences of
// the text screen); ESC 7, ESC 8, ESC D, ESC E, ESC M; and the character set
// designations of JIS text (ESC ( B, ESC ( J, ESC ( I, ESC $ B, ESC $ @).
// Dropped: every other sequence, string sequences (OSC, DCS, APC, PM, SOS)
// losing their introducer so that what follows shows as text; the other C0
// controls, DEL and every C1 control byte (0x80..0x9F). A sequence still open
// at the end of a write waits for the next one.

#include <string>
#include <string_view>

namespace ondalyre {

class TerminalEscapeFilter {
 public:
  // The bytes of `bytes` that may reach the terminal, in order.
  std::string pass(std::string_view bytes);

 private:
  enum class State { kText, kEscape, kControlSequence, kDesignation };

  void text_byte(unsigned char c, std::string& out);

  State state_ = State::kText;
  std::string pending_;   // the sequence collected so far, from its ESC
  bool refused_ = false;  // the control sequence being collected is not passed
};

}  // namespace ondalyre
