// The option scanner: grouping, attached and separate arguments, the words
// that end the options, and errors.
#include "core/get_option.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/argv_words.h"
#include "support/fresh_synth.h"

namespace ondalyre {
namespace {

struct ScanCase {
  std::vector<std::string> words;
  const char* option_string;
  std::string expected;  // letters returned, "letter=arg" for arguments, space separated
  int final_index;
};

std::string scan(const ScanCase& c, int* final_index) {
  test::Words w(c.words);
  test::FreshSynth fresh;  // the scanner's state as a program starts
  option_state().print_errors = false;
  std::string out;
  int letter;
  int guard = 0;
  while ((letter = get_option(w.argc(), w.argv.data(), c.option_string)) != -1 && ++guard < 20) {
    if (!out.empty()) out += ' ';
    out += static_cast<char>(letter);
    if (option_state().option_argument) out += std::string("=") + option_state().option_argument;
  }
  *final_index = option_state().option_index;
  return out;
}

TEST(GetOption, ScansWordsAsDescribed) {
  const ScanCase cases[] = {
      {{"prog", "-af", "x"}, "af", "a f", 2},
      {{"prog", "-p"}, "p:", "?", 2},
      {{"prog", "-pfoo", "song"}, "p:", "p=foo", 2},
      {{"prog", "-p", "64", "song"}, "p:", "p=64", 3},
      {{"prog", "-ap", "v", "w"}, "ap:", "a p=v", 3},
      {{"prog", "--", "-a"}, "a", "", 2},
      {{"prog", "-", "-a"}, "a", "", 1},  // "-" is a name: standard input
      {{"prog", "song", "-a"}, "a", "", 1},
      {{"prog", "-zq", "-a"}, "a", "? a", 3},    // the rest of a bad word is dropped
      {{"prog", "-:", "-a"}, "ab:", "? a", 3},   // ':' is never a letter
      {{"prog", "-p", "-a"}, "p:a", "p=-a", 3},  // the next word is taken whatever it is
      {{"prog"}, "a", "", 1},
  };
  for (const auto& c : cases) {
    int index = 0;
    std::string got = scan(c, &index);
    EXPECT_EQ(got, c.expected) << c.words[1 % c.words.size()];
    EXPECT_EQ(index, c.final_index) << c.words[1 % c.words.size()];
  }
}

}  // namespace
}  // namespace ondalyre

namespace ondalyre {
namespace {

// The message of a bad word names the option the user typed.
TEST(GetOption, ErrorsNameTheOption) {
  const struct {
    std::vector<std::string> words;
    const char* expected;
  } cases[] = {
      {{"prog", "-z"}, "Unknown option `-z'\n"},
      {{"prog", "-aQ"}, "Unknown option `-Q'\n"},
      {{"prog", "-p"}, "Option `-p' needs an argument\n"},
  };
  for (const auto& c : cases) {
    test::Words w(c.words);
    test::FreshSynth fresh;
    ::testing::internal::CaptureStderr();
    int letter;
    while ((letter = get_option(w.argc(), w.argv.data(), "ap:")) != '?' && letter != -1) {
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected) << c.words[1];
  }
}

}  // namespace
}  // namespace ondalyre
