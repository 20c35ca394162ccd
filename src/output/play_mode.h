#pragma once
// An output mode: where the engine's audio goes. One mode of the registry is
// selected for the run (`selected_play_mode()`); the engine only talks to it
// through these operations. The registry holds, in order, the audio device
// 'd' (the default selection) and the file writers 'w', 'r', 'u', 'a'.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ondalyre {

// Encoding bits.
enum : int {
  PE_MONO = 0x01,
  PE_SIGNED = 0x02,
  PE_16BIT = 0x04,
  PE_ULAW = 0x08,
  PE_ALAW = 0x10,
  PE_BYTESWAP = 0x20,
};

// What a mode that waits for its device (drain) does between looks at the
// device. The layer that plays passes its own functions; either may be null.
struct DrainHooks {
  // Runs the display updates the device has reached; non-zero while some
  // remain queued.
  int (*run_due_updates)() = nullptr;
  // Reads one command from the interface: a control code, 0 for none.
  int (*poll_command)() = nullptr;
};

class PlayMode {
 public:
  PlayMode(int rate, int encoding, std::string description, int id_character,
           std::string output_name)
      : rate(rate),
        encoding(encoding),
        description(std::move(description)),
        id_character(id_character),
        output_name(std::move(output_name)) {}
  virtual ~PlayMode() = default;

  int rate;
  int encoding;
  int file_handle = -1;  // -1 closed, 1 standard output
  std::array<int, 5> parameters{};
  std::string description;
  int id_character;
  std::string output_name;  // empty = none; "-" = standard output

  // Corrects encoding combinations this mode cannot write; open() calls it
  // before anything else.
  virtual void normalize_encoding() {}
  // 0 on success, -1 on failure after a message.
  virtual int open() = 0;
  virtual void close() = 0;
  // Converts `frames` frames of mixed values in place to the encoding and
  // writes or queues them.
  virtual void output_data(int32_t* buffer, int32_t frames) = 0;
  // Waits until everything written was played, running `hooks` meanwhile:
  // 0, or the stop-type control code a poll returned (the rest is purged).
  virtual int drain(const DrainHooks& /*hooks*/) { return 0; }
  virtual void purge() {}
  // True once writing failed during this open (a full disk, a closed pipe):
  // the engine ends the song. Cleared by open.
  virtual bool output_failed() const { return false; }
  // True for a mode that writes the file output_name (not standard output,
  // not a device): a run of several songs may keep it open across them.
  virtual bool writes_file() const { return false; }
  // Frames played since open or the last purge; -1 when the mode cannot tell.
  // Modes without these report false from has_played_samples and use the
  // built-in defaults below.
  virtual bool has_played_samples() const { return false; }
  virtual int32_t played_samples() { return -1; }
  virtual int pending() { return 0; }

  // True when the audio goes to standard output (any mode but the device
  // with output name "-"), which text output must then keep clear of.
  bool audio_on_stdout() const { return output_name == "-" && id_character != 'd'; }

  int channels() const { return (encoding & PE_MONO) ? 1 : 2; }
  // Bytes of one converted value: 2 for 16-bit linear, else 1.
  int bytes_per_value() const {
    return (encoding & PE_16BIT) && !(encoding & (PE_ULAW | PE_ALAW)) ? 2 : 1;
  }
};

// -1: the mode cannot tell how much was played.
int default_played_samples();
// 0: nothing queued.
int default_pending();

// The registry in its fixed order; the modes live for the whole process.
const std::vector<PlayMode*>& play_mode_list();
// The mode with that id letter, or null.
PlayMode* find_play_mode(int id_character);
// The selected mode (the first of the registry until something selects
// another); never null.
PlayMode*& selected_play_mode();
// Puts every registered mode back to its built-in settings and selects the
// first one (for tests).
void reset_play_modes();

}  // namespace ondalyre
