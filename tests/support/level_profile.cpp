/*
 * Reduces decoded audio to integer peaks and sums of squares per window and channel, turns such a
 * profile into text and back, and describes how two profiles differ. A stored text can thus be
 * parsed and compared with a fresh rendering. Comparison rests on the integers; decibels appear
 * only in the messages.
 */
#include "support/level_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace ondalyre::test {

LevelProfile level_profile(const AudioData& audio, int window) {
  LevelProfile p;
  p.frames = audio.frames();
  p.channels = audio.channels;
  p.window = window;
  // A zero window would keep the loop below from advancing. The layout fields are already filled
  // in, but there are no windows.
  if (window <= 0 || audio.channels <= 0) return p;
  const auto channels = static_cast<size_t>(audio.channels);
  for (int64_t first = 0; first < p.frames; first += window) {
    WindowLevels w;
    w.first_frame = first;
    w.peak.assign(channels, 0);
    w.sum_squares.assign(channels, 0);
    const int64_t end = std::min<int64_t>(first + window, p.frames);
    for (int64_t f = first; f < end; ++f) {
      for (size_t c = 0; c < channels; ++c) {
        const float x = audio.samples[static_cast<size_t>(f) * channels + c];
        // Undoes the reader's division by 32768, so 16-bit input comes back as its exact integers.
        const auto v = static_cast<int32_t>(std::lround(x * 32768.0f));
        w.peak[c] = std::max(w.peak[c], std::abs(v));
        // Widened before multiplying: one full-scale sample squares to 2^30, so a few of them
        // would overflow 32 bits.
        w.sum_squares[c] += int64_t{v} * v;
      }
    }
    p.windows.push_back(std::move(w));
  }
  return p;
}

std::string format_level_profile(const LevelProfile& p) {
  std::ostringstream out;
  out << "frames " << p.frames << "\nchannels " << p.channels << "\nwindow " << p.window << "\n";
  for (const WindowLevels& w : p.windows) {
    out << w.first_frame;
    for (size_t c = 0; c < w.peak.size(); ++c) out << ' ' << w.peak[c] << ' ' << w.sum_squares[c];
    out << '\n';
  }
  return out.str();
}

// Needs the three header lines in the order that format_level_profile writes them, since the
// channel count decides how many pairs each window line must hold. Blank lines and '#' lines are
// skipped anywhere. The number of windows is not checked against the frame count.
std::optional<LevelProfile> parse_level_profile(const std::string& text) {
  LevelProfile p;
  std::istringstream in(text);
  std::string line;
  int fields_seen = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    if (fields_seen < 3) {
      std::string name;
      const char* expected[] = {"frames", "channels", "window"};
      if (!(words >> name) || name != expected[fields_seen]) return std::nullopt;
      bool ok = false;
      if (fields_seen == 0) ok = static_cast<bool>(words >> p.frames);
      if (fields_seen == 1) ok = static_cast<bool>(words >> p.channels);
      if (fields_seen == 2) ok = static_cast<bool>(words >> p.window);
      if (!ok) return std::nullopt;
      ++fields_seen;
      continue;
    }
    WindowLevels w;
    if (!(words >> w.first_frame)) return std::nullopt;
    for (int c = 0; c < p.channels; ++c) {
      int32_t peak = 0;
      int64_t sum = 0;
      if (!(words >> peak >> sum)) return std::nullopt;
      w.peak.push_back(peak);
      w.sum_squares.push_back(sum);
    }
    // A further word means that the line has more columns than the channel count allows, so the
    // text is refused.
    std::string rest;
    if (words >> rest) return std::nullopt;
    p.windows.push_back(std::move(w));
  }
  if (fields_seen < 3) return std::nullopt;
  return p;
}

// Windows are paired by index, and those beyond the shorter profile are reported only as a count.
// The limit applies to window lines alone; layout, remainder and count lines come on top.
std::vector<std::string> level_profile_differences(const LevelProfile& expected,
                                                   const LevelProfile& actual, int rate,
                                                   size_t limit) {
  std::vector<std::string> out;
  char line[256];
  if (expected.frames != actual.frames || expected.channels != actual.channels ||
      expected.window != actual.window) {
    std::snprintf(line, sizeof line,
                  "layout: expected %lld frames, %d channels, window %d; got %lld, %d, %d",
                  static_cast<long long>(expected.frames), expected.channels, expected.window,
                  static_cast<long long>(actual.frames), actual.channels, actual.window);
    out.emplace_back(line);
  }
  const size_t common = std::min(expected.windows.size(), actual.windows.size());
  size_t shown = 0;
  size_t differing = 0;
  for (size_t i = 0; i < common; ++i) {
    const WindowLevels& e = expected.windows[i];
    const WindowLevels& a = actual.windows[i];
    if (e == a) continue;
    // Counts all differing windows, also those past the limit: 25 with a limit of 20 give 20 lines
    // and "5 more windows differ".
    ++differing;
    if (shown++ >= limit) continue;
    std::string text =
        "window at " + std::to_string(a.first_frame * 1000 / std::max(rate, 1)) + " ms:";
    // Stops at the smaller channel count, as the two layouts may differ.
    for (size_t c = 0; c < a.peak.size() && c < e.peak.size(); ++c) {
      std::snprintf(line, sizeof line, " ch%zu peak %d -> %d, rms %.2f -> %.2f dB", c, e.peak[c],
                    a.peak[c],
                    10 * std::log10(std::max<double>(1, double(e.sum_squares[c])) /
                                    (double(expected.window) * 32768.0 * 32768.0)),
                    10 * std::log10(std::max<double>(1, double(a.sum_squares[c])) /
                                    (double(actual.window) * 32768.0 * 32768.0)));
      text += line;
    }
    out.push_back(text);
  }
  if (differing > limit) out.push_back(std::to_string(differing - limit) + " more windows differ");
  if (expected.windows.size() != actual.windows.size())
    out.push_back("expected " + std::to_string(expected.windows.size()) + " windows, got " +
                  std::to_string(actual.windows.size()));
  return out;
}

}  // namespace ondalyre::test
