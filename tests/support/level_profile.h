#pragma once
// The level profile of a 16-bit rendering: for each window of a fixed number
// of frames and each channel, the peak magnitude and the sum of squares of
// the samples, all integers, so two renders compare exactly. A change of one
// sample by any amount changes its window's sum of squares. The text form
// has '#' comment lines, "frames N", "channels N" and "window N", then one
// line per window: its first frame, then peak and sum of squares per channel.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/audio_file_reader.h"

namespace ondalyre::test {

struct WindowLevels {
  int64_t first_frame = 0;
  std::vector<int32_t> peak;         // per channel, 0..32768
  std::vector<int64_t> sum_squares;  // per channel

  bool operator==(const WindowLevels&) const = default;
};

struct LevelProfile {
  int64_t frames = 0;
  int channels = 0;
  int window = 0;  // frames per window; the last window may be shorter
  std::vector<WindowLevels> windows;
};

// The profile of 16-bit linear audio (samples read back as n / 32768).
LevelProfile level_profile(const AudioData& audio, int window);

std::string format_level_profile(const LevelProfile& profile);
std::optional<LevelProfile> parse_level_profile(const std::string& text);

// What differs, one line per difference in the length, the layout or a
// window (at most `limit` window lines, times in ms at `rate`); empty when
// the profiles are the same.
std::vector<std::string> level_profile_differences(const LevelProfile& expected,
                                                   const LevelProfile& actual, int rate,
                                                   size_t limit = 20);

}  // namespace ondalyre::test
