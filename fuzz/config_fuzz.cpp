// Fuzzes the configuration reader: the input is configuration text read with
// the in-memory text flag. `opt h` prints the usage and ends the program by
// design, so inputs that could reach it are skipped. The reader runs with
// the scratch directory as working directory so that relative names it opens
// find nothing of the tree but two files made there: inc.cfg (a bank line)
// and loop.cfg (which sources itself).

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/options.h"
#include "fuzz_support.h"
#include "instruments/config_reader.h"

using namespace ondalyre;

namespace {

// Word separators of the reader (0xA0 included), and a little more.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' ||
         static_cast<unsigned char>(c) == 0xA0;
}

// True when some "opt" word is followed by a word that could be -h.
bool may_ask_for_help(const std::string& text) {
  for (size_t at = text.find("opt"); at != std::string::npos; at = text.find("opt", at + 1)) {
    size_t i = at + 3;
    while (i < text.size() && (is_space(text[i]) || text[i] == '\\' || text[i] == '-' ||
                               text[i] == '"' || text[i] == '\''))
      ++i;
    if (i < text.size() && text[i] == 'h') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool in_scratch = [] {
    const std::string inc = "bank 0\n7 organ\ndrumset 0\n35 kick\n";
    const std::string loop = "source loop.cfg\n";
    fuzz::write_scratch_file("inc.cfg", reinterpret_cast<const uint8_t*>(inc.data()), inc.size());
    fuzz::write_scratch_file("loop.cfg", reinterpret_cast<const uint8_t*>(loop.data()),
                             loop.size());
    // `opt -c` reads a file as the program's option loop does.
    set_config_file_reader(&read_config_option_file);
    return ::chdir(fuzz::scratch_dir().c_str()) == 0;
  }();
  if (!in_scratch) __builtin_trap();
  std::string text(reinterpret_cast<const char*>(data), size);
  // The text is a C string; whatever follows a NUL is not seen.
  text.resize(std::strlen(text.c_str()));
  if (may_ask_for_help(text)) return -1;
  fuzz::reset_reader_state();
  parse_config_file(text.c_str(), 1);
  if (config_source_depth() != 0) __builtin_trap();
  fuzz::reset_reader_state();
  return 0;
}
