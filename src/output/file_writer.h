#pragma once
// The file output modes: 'w' RIFF WAVE, 'r' raw data, 'u' Sun audio, 'a' AIFF.
// open() normalises the encoding, creates (or truncates) output_name, or uses
// standard output for "-", and writes the header; output_data() converts each
// block in place and appends it; close() patches the header's length fields
// (not for standard output, and not when the file cannot seek) and closes the
// file. They never block: drain() returns 0, purge() does nothing,
// played_samples() is -1.
//
// A write that fails (a full disk, a closed pipe) gives one message, sets
// output_failed() and drops later blocks of the song; the engine ends the song
// when it sees the flag. The length fields count the whole frames written;
// past what 32-bit fields can count (4 GiB) they give the whole frames that
// fit, after one warning.

#include <cstdint>
#include <memory>
#include <string>

#include "output/play_mode.h"

namespace ondalyre {

// The audio bytes a 32-bit length field can say of `total` written when the
// largest field also counts `header` bytes: `total`, or the whole frames of
// `frame_bytes` that fit.
uint32_t data_length32(uint64_t total, uint32_t header, int frame_bytes);

class FileOutputMode : public PlayMode {
 public:
  using PlayMode::PlayMode;

  int open() override;
  void close() override;
  void output_data(int32_t* buffer, int32_t frames) override;

  bool output_failed() const override { return write_failed_; }
  bool writes_file() const override { return output_name != "-"; }

  // Body only: open writes no header and close patches none, so the file
  // holds just the converted data, for another mode of the same format to
  // append (a song rendered apart from the run that writes the file).
  void set_body_only(bool on) { body_only_ = on; }
  // Appends the data of the open file `fd` (read from its start) as if it
  // had come through output_data; false after a message when reading or
  // writing failed.
  bool append_body(int fd);

 protected:
  // The header written at open (empty for raw data); false ends open with -1.
  virtual bool write_header() = 0;
  // Converts n values in place into the mode's encoding.
  virtual void convert(int32_t* buffer, int32_t n) = 0;
  // Rewrites the length fields at close; the file is seekable here.
  virtual void patch_header() {}

  bool to_stdout() const { return stdout_; }
  // Writes all bytes (retrying after interruptions); false on failure.
  bool write_bytes(const void* data, size_t size);
  // Writes a 4-byte field at offset; false when the seek fails.
  bool write_at(long offset, const void* data, size_t size);
  // The audio bytes a header's 32-bit fields can give, with `header` more
  // bytes counted in the largest of them: what was written, at most the
  // whole frames that fit.
  uint32_t total32_plus(uint32_t header) const {
    return data_length32(total_, header, frame_bytes()) + header;
  }
  uint32_t total32() const { return total32_plus(0); }
  // The 32-bit fields' limit, in audio bytes; 0 for a format without one.
  virtual uint32_t header_overhead() const { return 0; }
  virtual bool has_length_limit() const { return true; }

 private:
  int frame_bytes() const { return channels() * bytes_per_value(); }
  // Writes `size` bytes of audio and counts those written in whole frames;
  // false after a message when writing failed.
  bool write_audio(const void* data, size_t size);

  uint64_t total_ = 0;
  bool limit_said_ = false;
  bool write_failed_ = false;
  bool stdout_ = false;
  bool body_only_ = false;
};

std::unique_ptr<PlayMode> make_wave_mode();
std::unique_ptr<PlayMode> make_raw_mode();
std::unique_ptr<PlayMode> make_au_mode();
std::unique_ptr<PlayMode> make_aiff_mode();

// A rate as an IEEE 754 80-bit extended number, big-endian (AIFF).
void put_extended80(unsigned char* p, double x);

}  // namespace ondalyre
