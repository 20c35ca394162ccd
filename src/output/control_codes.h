#pragma once
// Control codes: the commands an interface passes to the engine through
// `read_command`, and the codes with which playing ends. Stop-type codes
// (quit, next, previous, stop) end the song at once.

namespace ondalyre {

enum : int {
  CTL_NONE = 0,
  CTL_QUIT = 1,
  CTL_NEXT = 2,
  CTL_PREVIOUS_OR_RESTART = 3,
  CTL_FORWARD = 4,   // argument: samples
  CTL_BACKWARD = 5,  // argument: samples
  CTL_JUMP = 6,      // argument: sample position
  CTL_TOGGLE_PAUSE = 7,
  CTL_RESTART = 8,
  CTL_PREVIOUS = 11,
  CTL_CHANGE_VOLUME = 12,  // argument: percent (signed)
  CTL_STOP = 13,
  CTL_TUNE_END = 14,
  CTL_KEY_UP = 15,               // argument: semitones
  CTL_KEY_DOWN = 16,             // argument: semitones (negative)
  CTL_SPEED_UP = 17,             // argument: steps of a semitone
  CTL_SPEED_DOWN = 18,           // argument: steps of a semitone
  CTL_MORE_VOICES = 19,          // argument: count
  CTL_FEWER_VOICES = 20,         // argument: count
  CTL_TOGGLE_DRUM_CHANNEL = 21,  // argument: channel 0..31
  CTL_RELOAD = 22,
  CTL_NO_ACTION = 23,
  CTL_REPOSITION_START_A = 24,  // both: reposition to sample 1
  CTL_REPOSITION_START_B = 25,
  CTL_SYNC = 26,  // argument: only reposition when the position is known
};

inline bool is_stop_code(int code) {
  return code == CTL_QUIT || code == CTL_NEXT || code == CTL_PREVIOUS || code == CTL_STOP;
}

}  // namespace ondalyre
