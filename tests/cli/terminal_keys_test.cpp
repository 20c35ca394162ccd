/*
 * Feeds terminal byte strings through KeyDecoder, turns each decoded key into a control code and
 * value with key_command, and compares the result with a table. Each row runs twice, once with all
 * its bytes in one feed and once with one byte per feed, so a sequence cut between two reads must
 * decode the same. A second test checks that the seek distance scales with the output rate.
 */
#include "cli/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/control_codes.h"

namespace ondalyre {
namespace {

std::vector<KeyCommand> decode(const std::string& bytes, bool byte_by_byte) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  if (byte_by_byte) {
    // The same decoder takes every byte, so a sequence begun in one feed can finish in a later
    // one.
    for (char c : bytes) decoder.feed(std::string_view(&c, 1), keys);
  } else {
    decoder.feed(bytes, keys);
  }
  std::vector<KeyCommand> commands;
  for (Key key : keys) commands.push_back(key_command(key, 22050));
  return commands;
}

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<KeyCommand> expected;
};

TEST(TerminalKeys, BytesBecomeControlCodes) {
  // Five times the rate that decode passes to key_command, 110250; the two must change together.
  const int seek = 5 * 22050;
  const KeyCase cases[] = {
      {"space pauses", " ", {{CTL_TOGGLE_PAUSE, 0}}},
      {"letters", "npq", {{CTL_NEXT, 0}, {CTL_PREVIOUS_OR_RESTART, 0}, {CTL_QUIT, 0}}},
      {"capitals", "NPQ", {{CTL_NEXT, 0}, {CTL_PREVIOUS_OR_RESTART, 0}, {CTL_QUIT, 0}}},
      {"arrows (CSI)",
       "\x1b[D\x1b[C\x1b[A\x1b[B",
       {{CTL_BACKWARD, seek},
        {CTL_FORWARD, seek},
        {CTL_CHANGE_VOLUME, 10},
        {CTL_CHANGE_VOLUME, -10}}},
      {"arrows (SS3)", "\x1bOC\x1bOD", {{CTL_FORWARD, seek}, {CTL_BACKWARD, seek}}},
      {"modified arrow", "\x1b[1;5C", {{CTL_FORWARD, seek}}},
      {"key and speed",
       "+-><",
       {{CTL_KEY_UP, 1}, {CTL_KEY_DOWN, -1}, {CTL_SPEED_UP, 1}, {CTL_SPEED_DOWN, 1}}},
      {"unknown keys and sequences ignored", "xz\x1b[5~\x1b[H\r", {}},
      // A lone escape followed by a letter is not an arrow: the letter is
      // swallowed with it, and the decoder is back in its ground state.
      {"escape then letter", "\x1bq n", {{CTL_TOGGLE_PAUSE, 0}, {CTL_NEXT, 0}}},
      {"escape interrupting a sequence", "\x1b[\x1b[A", {{CTL_CHANGE_VOLUME, 10}}},
  };
  for (const KeyCase& c : cases) {
    for (bool split : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (split ? " (byte by byte)" : ""));
      std::vector<KeyCommand> got = decode(c.bytes, split);
      // A wrong count ends the test here, because the loop below uses one index for both vectors.
      ASSERT_EQ(got.size(), c.expected.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].code, c.expected[i].code) << i;
        EXPECT_EQ(got[i].value, c.expected[i].value) << i;
      }
    }
  }
}

TEST(TerminalKeys, SeekFollowsTheOutputRate) {
  EXPECT_EQ(key_command(Key::kSeekForward, 44100).value, 220500);
  EXPECT_EQ(key_command(Key::kSeekBack, 8000).value, 40000);
}

}  // namespace
}  // namespace ondalyre
