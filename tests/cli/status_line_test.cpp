/*
 * Checks the text of the player's one-line display, as pure formatting with no terminal or song
 * involved. A table pairs a playback state and a terminal width with the exact line expected, and
 * one loop compares them all. A second test covers the conversion from samples to minutes and
 * seconds.
 */
#include "cli/status_line.h"

#include <gtest/gtest.h>

#include <string>

namespace ondalyre {
namespace {

struct StatusCase {
  const char* name;
  StatusInfo info;
  // Terminal columns, of which the line fills at most width - 1: at 63, the 58 fixed columns and
  // two spaces leave two for the title, "Ti".
  int width;
  std::string expected;
};

StatusInfo make(int32_t current, int32_t total, int voices, int volume, std::string title,
                bool paused = false) {
  StatusInfo info;
  info.current_samples = current;
  info.total_samples = total;
  // At 1000 samples per second the counts read as milliseconds, so 30000 of 60000 is 0:30 of 1:00
  // and fills 10 of the bar's 20 cells.
  info.rate = 1000;
  info.voices = voices;
  info.master_volume = volume;
  info.title = std::move(title);
  info.paused = paused;
  return info;
}

TEST(StatusLine, Formatting) {
  const StatusCase cases[] = {
      {"half way", make(30000, 60000, 3, 70, "Song"), 120,
       ">  0:30 / 1:00 [==========          ] voices   3  vol  70%  Song"},
      {"start", make(0, 125000, 0, 100, ""), 120,
       ">  0:00 / 2:05 [                    ] voices   0  vol 100%"},
      {"past the end is clamped", make(90000, 60000, 12, 70, "x"), 120,
       ">  1:00 / 1:00 [====================] voices  12  vol  70%  x"},
      {"unknown length", make(61000, 0, 1, 70, "x"), 120,
       ">  1:01 / -:-- [                    ] voices   1  vol  70%  x"},
      {"paused", make(1000, 4000, 0, 800, "x", true), 120,
       "|| 0:01 / 0:04 [=====               ] voices   0  vol 800%  x"},
      {"long songs count minutes", make(3723000, 3723000, 0, 70, ""), 120,
       ">  62:03 / 62:03 [====================] voices   0  vol  70%"},
      {"control characters in the title", make(0, 1000, 0, 70, "a\x1b[2Jb\tc\x7f"), 120,
       ">  0:00 / 0:01 [                    ] voices   0  vol  70%  a [2Jb c "},
      {"cut to the width less one column", make(0, 1000, 0, 70, "Title"), 63,
       ">  0:00 / 0:01 [                    ] voices   0  vol  70%  Ti"},
      // Three two-byte characters take three columns; the cut never splits one.
      {"UTF-8 is not split", make(0, 1000, 0, 70, "\xc3\xa4\xc3\xb6\xc3\xbc"), 62,
       ">  0:00 / 0:01 [                    ] voices   0  vol  70%  \xc3\xa4"},
      // Wide characters take two columns each: only one fits in three.
      {"wide characters", make(0, 1000, 0, 70, "\xe6\x9b\xb2\xe5\x90\x8d"), 63,
       ">  0:00 / 0:01 [                    ] voices   0  vol  70%  \xe6\x9b\xb2"},
      {"tiny terminal", make(0, 1000, 0, 70, "x"), 1, ""},
  };
  for (const StatusCase& c : cases) {
    // Names the failing row, since every row shares one expectation.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_status_line(c.info, c.width), c.expected);
  }
}

TEST(StatusLine, PlayTime) {
  // One sample short of a minute: seconds are truncated, not rounded.
  EXPECT_EQ(format_play_time(22050 * 59 + 22049, 22050), "0:59");
  EXPECT_EQ(format_play_time(22050 * 60, 22050), "1:00");
  EXPECT_EQ(format_play_time(-1, 22050), "-:--");
  // A zero rate cannot turn samples into seconds, so the placeholder appears as for a negative
  // count.
  EXPECT_EQ(format_play_time(100, 0), "-:--");
}

}  // namespace
}  // namespace ondalyre
