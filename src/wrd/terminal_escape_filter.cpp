/*
 * Filters a byte stream with a small state machine. Plain text is copied at once, while a sequence
 * is held in pending_ from its ESC and comes out whole when its last byte proves it to be a
 * permitted one, or not at all. State and pending bytes outlive a call: "\033[3" returns nothing,
 * and a following "1m" returns "\033[31m".
 */
#include "wrd/terminal_escape_filter.h"

namespace ondalyre {

namespace {

constexpr unsigned char kEsc = 0x1B;
// Longer control sequences are none the text screen uses.
constexpr size_t kMaxSequence = 32;

bool passed_control(unsigned char c) {
  return c == '\a' || c == '\b' || c == '\t' || c == '\n' || c == '\r';
}

bool passed_final(unsigned char c) {
  switch (c) {
    case 'H':
    case 'f':
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'J':
    case 'K':
    case 'M':
    case 'L':
    case 'm':
    case 's':
    case 'u':
      return true;
    default:
      return false;
  }
}

bool passed_designation(std::string_view sequence) {
  // The whole three-byte sequence must match, so ESC ( 0 is dropped together with its 0.
  for (std::string_view known : {"\033(B", "\033(J", "\033(I", "\033$B", "\033$@"})
    if (sequence == known) return true;
  return false;
}

}  // namespace

void TerminalEscapeFilter::text_byte(unsigned char c, std::string& out) {
  if (c == kEsc) {
    // Assigning, not appending, discards what an earlier dropped sequence left behind.
    pending_.assign(1, static_cast<char>(c));
    state_ = State::kEscape;
    return;
  }
  if ((c >= 0x20 && c < 0x7F) || c >= 0xA0 || passed_control(c)) out += static_cast<char>(c);
}

std::string TerminalEscapeFilter::pass(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    switch (state_) {
      case State::kText:
        text_byte(c, out);
        break;
      case State::kEscape:
        if (c == '[') {
          pending_ += '[';
          refused_ = false;
          state_ = State::kControlSequence;
        } else if (c == '(' || c == '$') {
          pending_ += static_cast<char>(c);
          state_ = State::kDesignation;
        } else if (c == '7' || c == '8' || c == 'D' || c == 'E' || c == 'M') {
          out += pending_ + static_cast<char>(c);
          state_ = State::kText;
        } else {
          // Not passed: the ESC goes, the byte after it is text again.
          state_ = State::kText;
          // The state is set before this call because c may itself be an ESC, which moves the
          // state on to kEscape.
          text_byte(c, out);
        }
        break;
      case State::kControlSequence:
        if (c >= 0x30 && c <= 0x3F) {
          // A refused sequence is still read to its final byte, so its parameters do not show as
          // text: ESC [ ? 2 5 l leaves nothing.
          if (!(c >= '0' && c <= '9') && c != ';') refused_ = true;
          // ESC, [ and 30 parameter bytes fit. One more refuses the whole sequence, since cutting
          // a number short would change its meaning.
          if (pending_.size() < kMaxSequence)
            pending_ += static_cast<char>(c);
          else
            refused_ = true;
        } else if (c >= 0x20 && c <= 0x2F) {
          refused_ = true;
        } else if (c >= 0x40 && c <= 0x7E) {
          if (!refused_ && passed_final(c)) out += pending_ + static_cast<char>(c);
          state_ = State::kText;
        } else {
          // A control byte cuts the sequence off: it is dropped.
          state_ = State::kText;
          text_byte(c, out);
        }
        break;
      case State::kDesignation:
        if (c >= 0x20 && c <= 0x7E) {
          pending_ += static_cast<char>(c);
          if (passed_designation(pending_)) out += pending_;
          state_ = State::kText;
        } else {
          state_ = State::kText;
          text_byte(c, out);
        }
        break;
    }
  }
  // In any other state pending_ holds the start of a sequence that the next call continues.
  if (state_ == State::kText) pending_.clear();
  return out;
}

}  // namespace ondalyre
