#pragma once
// An output mode: where the engine's audio goes. One mode of the registry is
// selected for the run (`selected_play_mode()`); the engine only talks to it
// through these operations.

#include <array>
#include <cstdint>
#include <string>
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

class PlayMode {
 public:
  PlayMode(int rate, int encoding, std::string description, int id_character,
           std::string output_name)
      : rate(rate), encoding(encoding), description(std::move(description)),
        id_character(id_character), output_name(std::move(output_name)) {}
  virtual ~PlayMode() = default;

  int rate;
  int encoding;
  int file_handle = -1;  // -1 closed, 1 standard output
  std::array<int, 5> parameters{};
  std::string description;
  int id_character;
  std::string output_name;  // empty = none; "-" = standard output

  // 0 on success, -1 on failure after a message.
  virtual int open() = 0;
  virtual void close() = 0;
  // Converts `frames` frames of mixed values in place to the encoding and
  // writes or queues them.
  virtual void output_data(int32_t* buffer, int32_t frames) = 0;
  // Waits until everything written was played: 0, or a stop-type control code.
  virtual int drain() { return 0; }
  virtual void purge() {}
  // Frames played since open or the last purge; -1 when the mode cannot tell.
  virtual bool has_played_samples() const { return false; }
  virtual int32_t played_samples() { return -1; }
  virtual int pending() { return 0; }

  int channels() const { return (encoding & PE_MONO) ? 1 : 2; }
};

int default_played_samples();
int default_pending();

}  // namespace ondalyre
