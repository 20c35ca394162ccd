#pragma once
// The configuration file reader (ondalyre.cfg): fills the tone banks and drum
// sets with patch names and options, registers SoundFonts, sets instrument
// maps, search directories, `progbase`, the default patch, and any option
// through `opt` lines. `source` reads further files, nested up to depth 50.

#include <string>

namespace ondalyre {

constexpr int CONFIG_MAX_SOURCE_DEPTH = 50;
constexpr int CONFIG_MAX_ERRORS = 10;

// Reads a configuration file (text_flag 0) or the configuration text itself
// (text_flag 1; messages then name the source "(configuration)"). 0 when read
// without errors; 1 when it could not be opened or errors were counted; 2 when
// refused because of the nesting depth (a `source` loop), passed up by every
// enclosing file.
int parse_config_file(const char* name, int text_flag);

// The same reader under its older name.
inline int read_config_file(const char* name, int text_flag) {
  return parse_config_file(name, text_flag);
}

// The file reader of -c (set_config_file_reader): parse_config_file of the
// named file.
int read_config_option_file(const char* name);

// Current `source` nesting depth (0 outside a nested read).
int config_source_depth();

}  // namespace ondalyre
