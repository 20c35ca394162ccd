#pragma once
// Keys of the terminal player and the control codes they stand for. The
// decoder takes the bytes read from a terminal in raw mode, in pieces of any
// size (an escape sequence may be split across reads), and yields keys;
// key_command turns a key into the control code read_command returns.

#include <cstdint>
#include <string_view>
#include <vector>

namespace ondalyre {

enum class Key {
  kPause,        // space
  kNext,         // n
  kPrevious,     // p
  kQuit,         // q
  kSeekBack,     // left arrow
  kSeekForward,  // right arrow
  kVolumeUp,     // up arrow
  kVolumeDown,   // down arrow
  kKeyUp,        // +
  kKeyDown,      // -
  kSpeedUp,      // >
  kSpeedDown,    // <
};

struct KeyCommand {
  int code = 0;       // a CTL_* control code, 0 for none
  int32_t value = 0;  // its argument
};

constexpr int SEEK_SECONDS = 5;
constexpr int VOLUME_STEP_PERCENT = 10;

// The control code of a key; seeking moves SEEK_SECONDS at `rate` samples per
// second.
KeyCommand key_command(Key key, int rate);

class KeyDecoder {
 public:
  // Appends the keys completed by `bytes` to `keys`; other bytes are ignored.
  void feed(std::string_view bytes, std::vector<Key>& keys);

 private:
  enum class State { kGround, kEscape, kSequence };
  State state_ = State::kGround;
};

}  // namespace ondalyre
