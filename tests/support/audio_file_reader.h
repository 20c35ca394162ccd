#pragma once
// Reads the audio files the program writes (RIFF WAVE, AIFF, Sun audio, raw)
// back into normalised samples for the end-to-end checks, and measures what a
// listener would: levels per window, onsets, pitch by zero crossings, balance.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondalyre::test {

struct AudioData {
  int rate = 0;
  int channels = 0;
  int bits = 0;                // 8 or 16 for linear data, 8 for u-law/A-law
  std::string encoding;        // "s16le", "s16be", "u8", "s8", "ulaw", "alaw", "u16le", ...
  std::vector<float> samples;  // interleaved, -1..1

  int64_t frames() const { return channels ? int64_t(samples.size()) / channels : 0; }
  double seconds() const { return rate ? double(frames()) / rate : 0; }
  // One channel's samples.
  std::vector<float> channel(int index) const;
};

std::optional<std::vector<uint8_t>> read_file_bytes(const std::string& path);

// Parses a WAVE, AIFF or Sun audio file; nullopt when the header is not one.
std::optional<AudioData> parse_audio_file(const std::vector<uint8_t>& bytes);
// Decodes headerless data of the given encoding.
AudioData parse_raw_audio(const std::vector<uint8_t>& bytes, int rate, int channels,
                          const std::string& encoding);

float decode_ulaw(uint8_t byte);
float decode_alaw(uint8_t byte);

double rms(const std::vector<float>& x, size_t begin, size_t end);
double peak(const std::vector<float>& x, size_t begin, size_t end);
// Index of the first sample whose magnitude exceeds the threshold, or -1.
int64_t first_above(const std::vector<float>& x, float threshold, size_t from = 0);
// Frequency estimated from rising zero crossings between begin and end.
double zero_crossing_frequency(const std::vector<float>& x, size_t begin, size_t end, int rate);

}  // namespace ondalyre::test
