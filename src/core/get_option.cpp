/*
 * Scans the command line one option letter per call, keeping its place in OptionState between
 * calls. The word index and the position inside the word together say where the next call resumes,
 * so grouped letters come out one by one. Failures go through one helper that moves past the word
 * and yields '?', so a caller can go on scanning.
 */
#include "core/get_option.h"
#include "core/synth.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ondalyre {

OptionState& option_state() { return synth_state<OptionState>(); }

void reset_get_option() { option_state() = OptionState{}; }

namespace {

int option_error(OptionState& st, int argc, int letter) {
  // Drop the rest of the word.
  if (st.option_index < argc) ++st.option_index;
  st.position = 0;
  st.option_argument = nullptr;
  errno = EINVAL;
  if (st.print_errors) {
    if (letter > 0x20 && letter < 0x7F)
      std::fprintf(stderr, "Unknown option `-%c'\n", letter);
    else
      std::fprintf(stderr, "Unknown option (character 0x%02x)\n", letter);
  }
  return '?';
}

}  // namespace

int get_option(int argc, char* const* argv, const char* option_string) {
  OptionState& st = option_state();
  st.option_argument = nullptr;
  if (st.option_index < 1) st.option_index = 1;
  if (st.option_index >= argc || st.ended) return -1;
  const char* word = argv[st.option_index];
  if (st.position == 0) {
    // A lone "-" names standard input: it ends the options and stays.
    if (word == nullptr || word[0] != '-' || word[1] == '\0') return -1;
    if (word[1] == '-' && word[2] == '\0') {
      ++st.option_index;
      st.ended = true;
      return -1;
    }
    // Position 0 is the dash itself; letters start at 1.
    st.position = 1;
  }
  int letter = static_cast<unsigned char>(word[st.position]);
  // A ':' is only a marker in the option string and must not match as a letter. strchr also finds
  // the terminating zero, hence the separate test for it.
  const char* entry = letter == ':' ? nullptr : std::strchr(option_string, letter);
  if (entry == nullptr || letter == '\0') return option_error(st, argc, letter);
  ++st.position;
  // For "-af" the first call returns 'a' and leaves position at 2; the second returns 'f', finds
  // the end and moves to the next word.
  if (entry[1] != ':') {
    if (word[st.position] == '\0') {
      ++st.option_index;
      st.position = 0;
    }
    return letter;
  }
  // Takes an argument: the rest of the word, or else the next word.
  const char* rest = word + st.position;
  ++st.option_index;
  st.position = 0;
  if (*rest != '\0') {
    st.option_argument = rest;
    return letter;
  }
  if (st.option_index >= argc || argv[st.option_index] == nullptr) {
    st.option_argument = nullptr;
    errno = EINVAL;
    if (st.print_errors) std::fprintf(stderr, "Option `-%c' needs an argument\n", letter);
    return '?';
  }
  // The next word is taken whatever it starts with, so "-o -" gives "-" as the argument.
  st.option_argument = argv[st.option_index++];
  return letter;
}

}  // namespace ondalyre
