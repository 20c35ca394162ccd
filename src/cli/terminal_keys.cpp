/*
 * Turns bytes read from the terminal into keys, and keys into control codes with an argument.
 * KeyDecoder::feed runs a three-state machine over the bytes and appends each finished key to the
 * caller's list. Its state is kept between calls, so an arrow key cut in two by a read still
 * yields one key. key_command keeps no state and needs only the key and the sample rate.
 */
#include "cli/terminal_keys.h"

#include "output/control_codes.h"

namespace ondalyre {

KeyCommand key_command(Key key, int rate) {
  // A rate of zero or less gives a seek of 0, so a negative rate can't reverse the direction. At
  // 44100 the value is 5 * 44100 = 220500 samples.
  int32_t seek = static_cast<int32_t>(SEEK_SECONDS) * (rate > 0 ? rate : 0);
  switch (key) {
    case Key::kPause:
      return {CTL_TOGGLE_PAUSE, 0};
    case Key::kNext:
      return {CTL_NEXT, 0};
    case Key::kPrevious:
      return {CTL_PREVIOUS_OR_RESTART, 0};
    case Key::kQuit:
      return {CTL_QUIT, 0};
    case Key::kSeekBack:
      return {CTL_BACKWARD, seek};
    case Key::kSeekForward:
      return {CTL_FORWARD, seek};
    case Key::kVolumeUp:
      return {CTL_CHANGE_VOLUME, VOLUME_STEP_PERCENT};
    case Key::kVolumeDown:
      return {CTL_CHANGE_VOLUME, -VOLUME_STEP_PERCENT};
    case Key::kKeyUp:
      return {CTL_KEY_UP, 1};
    case Key::kKeyDown:
      return {CTL_KEY_DOWN, -1};
    case Key::kSpeedUp:
      return {CTL_SPEED_UP, 1};
    // The value is a positive 1 here, while kKeyDown carries -1 and kVolumeDown -10, so the sign
    // isn't a general mark of "down".
    case Key::kSpeedDown:
      return {CTL_SPEED_DOWN, 1};
  }
  return {};
}

void KeyDecoder::feed(std::string_view bytes, std::vector<Key>& keys) {
  for (char ch : bytes) {
    // Makes the range tests below work on 0..255 whether or not plain char is signed.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kGround:
        switch (c) {
          case 0x1B:
            state_ = State::kEscape;
            break;
          case ' ':
            keys.push_back(Key::kPause);
            break;
          case 'n':
          case 'N':
            keys.push_back(Key::kNext);
            break;
          case 'p':
          case 'P':
            keys.push_back(Key::kPrevious);
            break;
          case 'q':
          case 'Q':
            keys.push_back(Key::kQuit);
            break;
          case '+':
          case '=':
            keys.push_back(Key::kKeyUp);
            break;
          case '-':
          case '_':
            keys.push_back(Key::kKeyDown);
            break;
          case '>':
          case '.':
            keys.push_back(Key::kSpeedUp);
            break;
          case '<':
          case ',':
            keys.push_back(Key::kSpeedDown);
            break;
          default:
            break;
        }
        break;
      case State::kEscape:
        // CSI ("ESC [") and SS3 ("ESC O", application cursor mode) both
        // carry the arrow keys; anything else ends the escape.
        if (c == '[' || c == 'O') {
          state_ = State::kSequence;
        } else if (c != 0x1B) {
          // The byte that ends the escape is dropped, so ESC followed by 'q' doesn't quit. A
          // second ESC stays in kEscape and may still begin an arrow key.
          state_ = State::kGround;
        }
        break;
      case State::kSequence:
        // Parameter and intermediate bytes (0x20..0x3F) continue the
        // sequence; the final byte (0x40..0x7E) ends it.
        if (c >= 0x20 && c <= 0x3F) break;
        // Set before the switch so that the ESC case can override it. In "ESC [ 1 ; 5 C" the bytes
        // "1;5" are skipped and 'C' gives kSeekForward, the same as without parameters.
        state_ = State::kGround;
        switch (c) {
          case 'A':
            keys.push_back(Key::kVolumeUp);
            break;
          case 'B':
            keys.push_back(Key::kVolumeDown);
            break;
          case 'C':
            keys.push_back(Key::kSeekForward);
            break;
          case 'D':
            keys.push_back(Key::kSeekBack);
            break;
          case 0x1B:
            state_ = State::kEscape;
            break;
          default:
            break;
        }
        break;
    }
  }
}

}  // namespace ondalyre
